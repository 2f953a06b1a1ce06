#!/usr/bin/python3
"""The Linux program on a real GNOME Shell, headless on Wayland with the AppIndicator extension
(run-in-gnome-shell.sh): the shell draws the item in its top bar, a click opens the item's menu,
"Copy email" from that menu reaches the compositor's clipboard, and the shell's activation token
reaches the browser the program starts. The test acts as the user
through the shell's Eval call: a virtual pointer clicks, St.Clipboard reads the clipboard.
"""
import glob
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import desktop_session  # noqa: E402

PROGRAM = os.environ["CORVANE_PROGRAM"]
EMAIL = "support@brevant.example"
WAIT = 30.0

BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)

# Shared by every Eval: the item's actor in the top bar, a virtual pointer and clicks with it.
PRELUDE = """
const Main = imports.ui.main;
const Clutter = imports.gi.Clutter;
const St = imports.gi.St;
const GLib = imports.gi.GLib;
function corvaneItem() {
    // The item of the program this test started: the shell may still hold an earlier one.
    const item = Main.panel.statusArea[
        'appindicator-org.kde.StatusNotifierItem-' + global._corvanePid + '-1'];
    return item && item._indicator && item._indicator.isReady ? item : null;
}
function corvaneClick(actor) {
    if (!global._corvanePointer) {
        global._corvanePointer = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    }
    const [x, y] = actor.get_transformed_position();
    const [w, h] = actor.get_transformed_size();
    const pointer = global._corvanePointer;
    pointer.notify_absolute_motion(GLib.get_monotonic_time(), x + w / 2, y + h / 2);
    pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
                          Clutter.ButtonState.PRESSED);
    pointer.notify_button(GLib.get_monotonic_time() + 1, Clutter.BUTTON_PRIMARY,
                          Clutter.ButtonState.RELEASED);
}
function corvaneMenuItem(menu, label) {
    for (const item of menu._getMenuItems()) {
        if (item.label && item.label.text === label) return item;
        if (item.menu) {
            const found = corvaneMenuItem(item.menu, label);
            if (found) return found;
        }
    }
    return null;
}
"""


def shell_eval(code):
    ok, result = BUS.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                               GLib.Variant("(s)", (PRELUDE + code,)), GLib.VariantType("(bs)"),
                               Gio.DBusCallFlags.NONE, 10000, None).unpack()
    if not ok:
        raise AssertionError(f"the shell refused {code!r}: {result}")
    return json.loads(result) if result else None


def wait_for(predicate, what, timeout=WAIT):
    """The other Linux tests' wait, with the longer limit a whole compositor needs."""
    return desktop_session.wait_for(predicate, what, timeout)


def click_until(actor, opened, what, timeout=WAIT):
    """Clicks `actor` with the virtual pointer until `opened` holds. On a busy machine the shell can
    take a click before the actor reacts to it; a click is repeated only while nothing opened, a
    few seconds after the last."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not shell_eval(opened):
            shell_eval(f"corvaneClick({actor}); true")
        try:
            return wait_for(lambda: shell_eval(opened), what, min(5.0, timeout))
        except AssertionError:
            continue
    raise AssertionError(f"timed out waiting for {what}")


def clipboard():
    shell_eval("global._corvaneClipboard = undefined; St.Clipboard.get_default().get_text("
               "St.ClipboardType.CLIPBOARD, (c, text) => { global._corvaneClipboard = text || ''; "
               "}); true")
    return wait_for(lambda: shell_eval("global._corvaneClipboard === undefined ? null : "
                                       "[global._corvaneClipboard]"), "the clipboard read")[0]


FAKE_BROWSER = "/opt/microsoft/msedge/msedge"
RECORDS = tempfile.mkdtemp(prefix="corvane-gnome-records-")


def set_up_machine():
    # The run's own mount namespace (run-in-gnome-shell.sh): a fake browser at the path the program
    # looks for first records the focus token it was given.
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/opt"], check=True)
    os.makedirs(os.path.dirname(FAKE_BROWSER))
    with open(FAKE_BROWSER, "w") as f:
        f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" \"${XDG_ACTIVATION_TOKEN-}\" "
                "\"${DESKTOP_STARTUP_ID-}\" > \"$CORVANE_RECORDS/part\"\n"
                "mv \"$CORVANE_RECORDS/part\" \"$CORVANE_RECORDS/browser\"\n")
    os.chmod(FAKE_BROWSER, 0o755)
    os.environ["CORVANE_RECORDS"] = RECORDS


def browser_started():
    path = os.path.join(RECORDS, "browser")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read().splitlines()


class GnomeShellTest(unittest.TestCase):
    def setUp(self):
        self.start_program()

    def tearDown(self):
        self.stop_program()

    def start_program(self):
        auth = glob.glob(os.path.join(os.environ["XDG_RUNTIME_DIR"], ".mutter-Xwaylandauth.*"))
        self.errors = tempfile.NamedTemporaryFile(mode="w+", prefix="stderr-")
        # A Wayland session as the desktop gives it: both displays, no backend chosen.
        env = {k: v for k, v in os.environ.items() if k != "GDK_BACKEND"}
        env["XAUTHORITY"] = auth[0] if auth else ""
        self.program = subprocess.Popen([PROGRAM], stderr=self.errors, env=env)
        shell_eval(f"global._corvanePid = {self.program.pid}; true")

    def stop_program(self):
        if self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)
        self.program.wait(timeout=WAIT)
        self.errors.seek(0)
        said = self.errors.read()
        if said:
            print("the program said:\n" + said, file=sys.stderr)
        self.errors.close()

    def item_shown_with_its_contact_menu_open(self):
        """The item drawn in the top bar, its menu opened by one click (the extension's rule), and
        the contact submenu opened inline, its "Copy email" showing."""
        try:
            wait_for(lambda: shell_eval("const i = corvaneItem(); i !== null && i.visible && "
                                        "i.mapped && i.width > 0"), "the item drawn in the top bar")
            click_until("corvaneItem()", "corvaneItem().menu.isOpen", "the item's menu open")
            wait_for(lambda: shell_eval("corvaneMenuItem(corvaneItem().menu, 'Contact info') "
                                        "!== null"), "the menu filled in")
            click_until("corvaneMenuItem(corvaneItem().menu, 'Contact info')",
                        "const e = corvaneMenuItem(corvaneItem().menu, 'Copy email'); "
                        "e !== null && e.mapped && e.width > 0", "the contact submenu open")
            return True
        except AssertionError as failure:
            print(f"{failure}", file=sys.stderr)
            return False

    def copy_email_from_the_menu(self):
        """The item's menu, its contact submenu and "Copy email", as a user clicks them: the copied
        text as the compositor's clipboard has it, or None."""
        shell_eval("St.Clipboard.get_default().set_text(St.ClipboardType.CLIPBOARD, 'before'); true")
        self.assertEqual(clipboard(), "before")
        if not self.item_shown_with_its_contact_menu_open():
            return None
        # "Copy email" is clicked like any entry (again only while its menu still shows it: a click
        # the busy shell did not take).
        copy_email = "corvaneMenuItem(corvaneItem().menu, 'Copy email')"
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if shell_eval(f"const e = {copy_email}; e !== null && e.mapped"):
                shell_eval(f"corvaneClick({copy_email}); true")
            try:
                return wait_for(lambda: (lambda text: text if text != "before" else None)(
                    clipboard()), "the copy in the compositor's clipboard", 5.0)
            except AssertionError:
                pass
        print("timed out waiting for the copy in the compositor's clipboard", file=sys.stderr)
        return None

    def test_item_in_the_top_bar_its_menu_copies_and_activation_brings_a_token(self):
        # On a busy machine the extension now and then fails to read a new item's properties and
        # drops it for good ("Impossible to get basic properties"), and can then trip over its own
        # state; a new start of the program registers afresh. A fault of the program's own (a copy
        # that never reaches the compositor, an item never drawn) fails every start.
        copied = self.copy_email_from_the_menu()
        for _ in range(2):
            if copied == EMAIL:
                break
            self.stop_program()
            self.start_program()
            copied = self.copy_email_from_the_menu()
        self.assertEqual(copied, EMAIL, "the copy in the compositor's clipboard")
        self.assertIsNone(self.program.poll())

        # What the extension does on a double click: the token for the window, then Activate.
        # (Its own code, called directly: synthetic double clicks are not counted reliably.)
        shell_eval("corvaneItem()._indicator.open(0, 0, global.get_current_time()); true")
        address, token, startup_id = wait_for(browser_started, "the ticket list")
        self.assertEqual(address, "--app=https://portal.brevant.example/tickets")
        self.assertNotEqual(token, "", "the shell's activation token reaches the browser")
        self.assertEqual(startup_id, token)


if __name__ == "__main__":
    set_up_machine()
    unittest.main(verbosity=2)
