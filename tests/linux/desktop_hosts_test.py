#!/usr/bin/python3
"""The Linux program against the kinds of desktop it meets: watchers that refuse the item or have no
host (yet), a session without any tray, focus tokens for what it starts, GLib's own reading of the
login entry, and a session bus that never answers.

Runs on a private Xvfb display and D-Bus session (run-in-xvfb.sh), re-run in a mount namespace of its
own with a tmpfs over /opt, where a fake browser stands at the fixed path the program looks for
first; a recording handler takes every address through XDG_DATA_HOME and XDG_CONFIG_HOME. Both
record their arguments and the focus variables they were given.
"""
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
from desktop_session import PANEL_CHANNEL, in_private_mount_namespace  # noqa: E402

in_private_mount_namespace(__file__)

import gi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from x_selection import system_tray_owned  # noqa: E402
from desktop_session import (APP_ID, FAKE_BROWSER, TICKETS, WAITING_FOR_TRAY_LINE,  # noqa: E402
                             TITLE, WAIT, clear_folder, wait_for, write)

PROGRAM = os.environ["CORVANE_PROGRAM"]
NO_ANSWER_LINE = "the running instance did not respond within 5 seconds; this start ends"
FOCUS_VARIABLES = ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "GDK_GL")

ROOT = tempfile.mkdtemp(prefix="corvane-desktops-")
RECORDS = os.path.join(ROOT, "records")


# Each start leaves one file: its arguments, one a line, then "NAME=value" for each focus variable
# it was given; the file appears whole.
def recorder(kind):
    return ("#!/bin/sh\nt=$(mktemp \"$CORVANE_RECORDS/part.XXXXXX\")\n"
            "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
            + "".join(f"  [ -n \"${{{v}+set}}\" ] && printf '{v}=%s\\n' \"${v}\"\n"
                      for v in FOCUS_VARIABLES)
            + "true; } > \"$t\"\n"
            + f"mv \"$t\" \"$(mktemp -u \"$CORVANE_RECORDS/{kind}.XXXXXX\")\"\n")


def set_up_machine():
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/opt"], check=True)
    os.makedirs(RECORDS)
    write(FAKE_BROWSER, recorder("browser"), 0o755)
    handler = os.path.join(ROOT, "bin", "url-recorder")
    write(handler, recorder("url"), 0o755)
    data_home = os.path.join(ROOT, "data")
    write(os.path.join(data_home, "applications", "url-recorder.desktop"),
          "[Desktop Entry]\nType=Application\nName=URL recorder\n"
          f"Exec={handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    write(os.path.join(ROOT, "config", "mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/http=url-recorder.desktop\n"
          "x-scheme-handler/https=url-recorder.desktop\n")
    os.environ.update({
        "HOME": os.path.join(ROOT, "home"),
        "XDG_CONFIG_HOME": os.path.join(ROOT, "config"),
        "XDG_DATA_HOME": data_home,
        "XDG_DATA_DIRS": os.path.join(ROOT, "no-system-data"),
        "CORVANE_RECORDS": RECORDS,
        "NO_AT_BRIDGE": "1",
    })
    for name in FOCUS_VARIABLES:
        os.environ.pop(name, None)
    os.makedirs(os.environ["HOME"])


def records(kind):
    """The recorded starts of `kind`, oldest first: (arguments, {focus variable: value})."""
    found = []
    for name in os.listdir(RECORDS):
        if name.startswith(kind + "."):
            path = os.path.join(RECORDS, name)
            with open(path) as f:
                lines = f.read().splitlines()
            variables = dict(line.split("=", 1) for line in lines
                             if line.split("=", 1)[0] in FOCUS_VARIABLES)
            arguments = [line for line in lines if line.split("=", 1)[0] not in FOCUS_VARIABLES]
            found.append((os.stat(path).st_mtime_ns, (arguments, variables)))
    return [record for _, record in sorted(found)]


def clear_records():
    clear_folder(RECORDS)


BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, parameters=None, reply="()"):
    return BUS.call_sync(name, path, interface, method, parameters, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 10000, None).unpack()


def item_call(name, method, parameters):
    call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, parameters)


def item_property(name, prop):
    return call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")[0]


def bus_names():
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ListNames", None, "(as)")[0]


def menu_number(name, entry_id):
    def find(node):
        number, properties, children = node
        if properties.get("x-brevant-entry-id") == entry_id:
            return number
        return next((n for n in map(find, children) if n is not None), None)

    def read():
        try:
            return call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        except GLib.Error as error:
            if "UnknownMethod" not in str(error):
                raise
            return None
    return find(wait_for(read, "the menu exported"))


def stand_in_visible():
    """Whether the program's icon shows in the system tray (the tray's copy of it is mapped)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


class Watcher:
    def __init__(self, mode="host"):
        self.log = tempfile.mktemp(prefix="watcher-", dir=ROOT)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "sni_watcher.py"),
                                         self.log, mode], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def lines(self, kind):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split() for line in f if line.startswith(kind + " ")]

    def host_arrives(self):
        self.process.send_signal(signal.SIGUSR1)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        wait_for(lambda: "org.kde.StatusNotifierWatcher" not in bus_names(), "the watcher gone")


class Program:
    def __init__(self, path=PROGRAM, env=None, command=None):
        self.errors = tempfile.mktemp(prefix="stderr-", dir=ROOT)
        with open(self.errors, "w") as err:
            self.process = subprocess.Popen(command or [path], cwd=ROOT, stderr=err,
                                            env={**os.environ, **(env or {})})
        self.item = f"org.kde.StatusNotifierItem-{self.process.pid}-1"

    def lines(self):
        with open(self.errors) as f:
            return f.read().splitlines()

    def settled(self):
        """Returns once the program has handled every message sent to it before: a call of ours
        reaches it after them."""
        item_property(self.item, "Title")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=WAIT)


class Trayer:
    """An XEMBED system tray; its output is shown when a test fails."""

    def __init__(self, height=24):
        self.output = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(["trayer", "--edge", "top", "--align", "left",
                                         "--widthtype", "pixel", "--width", "100", "--height",
                                         str(height)], stdout=self.output,
                                        stderr=subprocess.STDOUT)
        wait_for(system_tray_owned, "the system tray")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.output.seek(0)
        said = self.output.read()
        self.output.close()
        return said


class Harness(unittest.TestCase):
    """Starts things for a test and stops them after it, the latest first."""

    def setUp(self):
        clear_records()
        self.started = []

    def tearDown(self):
        for thing in reversed(self.started):
            thing.stop()
        wait_for(lambda: APP_ID not in bus_names(), "the program's name released")

    def start(self, thing):
        self.started.append(thing)
        return thing


class DesktopHostsTest(Harness):
    def test_stand_in_icon_shows_until_a_host_draws_the_item(self):
        trayer = self.start(Trayer())
        try:
            self.check_stand_in()
        except AssertionError:
            self.started.remove(trayer)
            print("trayer said:\n" + trayer.stop(), file=sys.stderr)
            raise

    def check_stand_in(self):
        program = self.start(Program())
        wait_for(stand_in_visible, "the stand-in without a watcher")

        # A watcher whose host has not come: the item registers, the stand-in stays.
        watcher = self.start(Watcher("no-host"))
        wait_for(lambda: watcher.lines("host-read"), "the program asking for a host")
        self.assertEqual([line[1] for line in watcher.lines("registered")], [program.item])
        program.settled()
        self.assertTrue(stand_in_visible(), "a watcher without a host shows nothing")
        # The host arrives late: now the item is drawn, and the stand-in goes.
        watcher.host_arrives()
        wait_for(lambda: not stand_in_visible(), "the stand-in hidden once a host draws the item")
        # The watcher ends (a panel restarting): the stand-in is back at once.
        watcher.stop()
        self.started.remove(watcher)
        wait_for(stand_in_visible, "the stand-in after the watcher ended")

        # A watcher that refuses the item: one line, and the stand-in stays.
        refusing = self.start(Watcher("refuse"))
        wait_for(lambda: refusing.lines("refused"), "the refused registration")
        program.settled()
        self.assertTrue(stand_in_visible(), "a refused item shows nothing")
        refused = [line for line in wait_for(program.lines, "the line about the refusal")]
        self.assertEqual(len(refused), 1, refused)
        self.assertTrue(refused[0].startswith("tray icon registration failed: "), refused)
        self.assertIn("this watcher takes no items", refused[0])

        # And the stand-in works: a left click opens the ticket list.
        icon = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                              capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "mousemove", "--window", icon, "8", "8", "click", "1"],
                       check=True)
        self.assertEqual(wait_for(lambda: records("browser"), "the ticket list")[0][0][0],
                         f"--app={TICKETS}")

    def test_no_tray_at_all_is_one_line_that_says_so(self):
        # No system tray, and a watcher without a host (GNOME without the extension has neither;
        # some shells keep a watcher of their own).
        watcher = self.start(Watcher("no-host"))
        program = self.start(Program())
        wait_for(lambda: watcher.lines("host-read"), "the program asking for a host")
        program.settled()
        self.assertEqual(wait_for(program.lines, "the line"), [WAITING_FOR_TRAY_LINE])
        self.assertIsNone(program.process.poll())
        # A later start still reaches it: the ticket list opens.
        second = Program()
        self.assertEqual(second.process.wait(timeout=WAIT), 0)
        wait_for(lambda: records("browser"), "the ticket list")
        self.assertEqual(program.lines(), [WAITING_FOR_TRAY_LINE])

    def test_focus_token_goes_to_what_the_program_starts_and_nothing_of_its_own(self):
        watcher = self.start(Watcher())
        program = self.start(Program())
        wait_for(lambda: watcher.lines("host-read"), "the item registered")
        cases = [
            # (token from the host, what the user does, recorder kind, first argument)
            ("tray-token-1", ("Activate", GLib.Variant("(ii)", (5, 5))), "browser",
             f"--app={TICKETS}"),
            ("tray-token-2", "open_portal", "url", "https://portal.brevant.example"),
            (None, ("Activate", GLib.Variant("(ii)", (5, 5))), "browser", f"--app={TICKETS}"),
        ]
        for token, action, kind, first in cases:
            clear_records()
            if token:
                item_call(program.item, "ProvideXdgActivationToken", GLib.Variant("(s)", (token,)))
            if isinstance(action, tuple):
                item_call(program.item, *action)
            else:
                call(program.item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (menu_number(program.item, action), "clicked",
                                             GLib.Variant("s", ""), 0)))
            arguments, variables = wait_for(lambda: records(kind), f"{action} with {token}")[0]
            self.assertEqual(arguments[0], first)
            # The token is used once; the program's own GDK_GL stays with the program.
            expected = {"XDG_ACTIVATION_TOKEN": token, "DESKTOP_STARTUP_ID": token} if token else {}
            self.assertEqual(variables, expected, (token, action))

        # A later start's token comes with the hand-over, whichever variable carried it.
        for variable in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            clear_records()
            second = Program(env={variable: "start-token-" + variable})
            self.assertEqual(second.process.wait(timeout=WAIT), 0)
            _, variables = wait_for(lambda: records("browser"), "the ticket list")[0]
            self.assertEqual(variables, {"XDG_ACTIVATION_TOKEN": "start-token-" + variable,
                                         "DESKTOP_STARTUP_ID": "start-token-" + variable})

    def test_item_names_its_theme_icon_only_where_it_is_installed(self):
        watcher = self.start(Watcher())
        icon = os.path.join(ROOT, "data", "icons", "hicolor", "32x32", "apps",
                            "brevant-portal-tray.png")
        for installed, name in ((False, ""), (True, "brevant-portal-tray")):
            if installed:
                write(icon, "")  # looked up by hosts, never read by the program
            program = self.start(Program())
            wait_for(lambda: program.item in [line[1] for line in watcher.lines("registered")],
                     "the item registered")
            self.assertEqual(item_property(program.item, "IconName"), name)
            # The images stay, for hosts that do not look the name up.
            self.assertEqual(item_property(program.item, "IconPixmap")[0][:2], (16, 16))
            self.assertEqual(program.stop(), 0)
            self.started.remove(program)
            wait_for(lambda: APP_ID not in bus_names(), "the program's name released")
        os.unlink(icon)

    def test_item_takes_the_next_name_when_another_process_holds_its_first(self):
        watcher = self.start(Watcher())
        ready = os.path.join(ROOT, "holder-ready")
        # The shell claims the program's first item name for its own process id, then becomes
        # the program, which keeps that id.
        holder = ("import sys, time\nfrom gi.repository import Gio, GLib\n"
                  "bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)\n"
                  "bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', "
                  "'org.freedesktop.DBus', 'RequestName', GLib.Variant('(su)', (sys.argv[1], 4)), "
                  "None, 0, -1, None)\nopen(sys.argv[2], 'w').write('ready')\ntime.sleep(3600)\n")
        program = self.start(Program(command=[
            "sh", "-c", f'{sys.executable} -c "$1" "org.kde.StatusNotifierItem-$$-1" "$2" & '
            'echo $! > "$2.pid"; while [ ! -s "$2" ]; do sleep 0.05; done; exec "$0"',
            PROGRAM, holder, ready]))
        try:
            second = f"org.kde.StatusNotifierItem-{program.process.pid}-2"
            wait_for(lambda: second in [line[1] for line in watcher.lines("registered")],
                     "the item registered under the next name")
            self.assertEqual(item_property(second, "Id"), APP_ID)
            self.assertEqual(program.lines(), [])
        finally:
            with open(ready + ".pid") as f:
                os.kill(int(f.read()), signal.SIGTERM)

    def test_glib_runs_the_login_entry_and_ignores_it_once_the_program_is_gone(self):
        watcher = self.start(Watcher())
        odd = os.path.join(ROOT, "it's a \"quoted\" 100% $HOME `x` %u back\\slash", "tray")
        os.makedirs(os.path.dirname(odd))
        shutil.copy(PROGRAM, odd)
        program = self.start(Program(path=odd))
        wait_for(lambda: watcher.lines("registered"), "the item registered")
        self.assertEqual(program.stop(), 0)
        self.started.remove(program)
        entry = os.path.join(ROOT, "config", "autostart", APP_ID + ".desktop")

        # GLib's own reader takes the entry and starts exactly the program's path.
        write(odd, recorder("login"), 0o755)
        Gio.DesktopAppInfo.new_from_filename(entry).launch([], None)
        started = wait_for(lambda: records("login"), "the login entry run")
        self.assertEqual(started, [([], {})], "started without arguments")
        keys = GLib.KeyFile()
        keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
        self.assertEqual(keys.get_string("Desktop Entry", "TryExec"), odd)

        # Once the program is removed, the entry left behind does nothing.
        os.unlink(odd)
        with self.assertRaises(TypeError):  # GLib gives no application info for it
            Gio.DesktopAppInfo.new_from_filename(entry)

    def test_a_bus_that_never_answers_ends_the_start_within_the_limit(self):
        silent = os.path.join(ROOT, "silent-bus")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(silent)
        listener.listen(8)
        try:
            began = time.monotonic()
            program = Program(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + silent})
            # The connection is accepted by the kernel's backlog and never read. GIO alone would
            # wait 25 s for the bus's first answer.
            self.assertEqual(program.process.wait(timeout=20), 0)
            took = time.monotonic() - began
            self.assertEqual(program.lines(), [NO_ANSWER_LINE])
            print(f"start on a silent bus ended after {took:.1f} s", file=sys.stderr)
        finally:
            listener.close()


class Desktop:
    """A real XFCE desktop's parts: its settings store, window manager and a panel whose only
    plugin is the notification area (StatusNotifier watcher and host, and XEMBED tray)."""

    def __init__(self):
        config = os.path.join(ROOT, "xfce-config")
        write(os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"),
              PANEL_CHANNEL)
        env = {**os.environ, "XDG_CONFIG_HOME": config,
               "XDG_DATA_DIRS": "/usr/local/share:/usr/share"}
        self.output = tempfile.TemporaryFile(mode="w+")
        # Started here rather than by the bus, so that it reads the channel above.
        settings = glob.glob("/usr/lib/*/xfce4/xfconf/xfconfd")[0]
        self.processes = [subprocess.Popen([settings], env=env, stdout=self.output,
                                           stderr=subprocess.STDOUT)]
        wait_for(lambda: "org.xfce.Xfconf" in bus_names(), "the settings store")
        for command in (["xfwm4", "--compositor=off"], ["xfce4-panel"]):
            self.processes.append(subprocess.Popen(command, env=env, stdout=self.output,
                                                   stderr=subprocess.STDOUT))
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in bus_names(), "the panel's watcher")

    def watcher_property(self, name):
        return call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", name)), "(v)")[0]

    def panel(self):
        """The panel's window, as (x, y, width, height)."""
        for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--class",
                                      "xfce4-panel"], capture_output=True, text=True).stdout.split():
            shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                   capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in shape.split())
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return None

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait()
        self.output.seek(0)
        said = self.output.read()
        self.output.close()
        wait_for(lambda: "org.kde.StatusNotifierWatcher" not in bus_names(), "the panel gone")
        return said


class XfcePanelTest(Harness):
    def test_xfce_panel_draws_the_item_and_its_clicks_act(self):
        desktop = self.start(Desktop())
        try:
            self.check_panel(desktop)
        except AssertionError:
            self.started.remove(desktop)
            print("the desktop said:\n" + desktop.stop(), file=sys.stderr)
            raise

    def check_panel(self, desktop):
        program = self.start(Program())
        wait_for(lambda: any(name.startswith(program.item) for name in
                             desktop.watcher_property("RegisteredStatusNotifierItems")),
                 "the item taken by the panel")
        self.assertTrue(desktop.watcher_property("IsStatusNotifierHostRegistered"))
        program.settled()
        # The panel is an XEMBED tray as well: the item alone shows, no second icon.
        self.assertFalse(stand_in_visible())
        self.assertEqual(program.lines(), [])

        # The panel shows the item alone: its middle is the item. A left click opens the ticket
        # list; a right click the menu, drawn by the panel.
        # The panel draws the item once it has read its images, a moment after it took it: until
        # then a click lands on the empty panel, so each click waits a second for its effect.
        def click_until(button, effect, what):
            for _ in range(int(WAIT)):
                x, y, width, height = wait_for(desktop.panel, "the panel shown")
                subprocess.run(["xdotool", "mousemove", str(x + width // 2),
                                str(y + height // 2), "click", button], check=True)
                try:
                    return wait_for(effect, what, timeout=1.0)
                except AssertionError:
                    pass
            raise AssertionError(f"no {what} after clicks on the item")

        started = click_until("1", lambda: records("browser"), "ticket list")
        self.assertEqual(started[0][0][0], f"--app={TICKETS}")
        shown = visible_windows()
        click_until("3", lambda: len(visible_windows()) > len(shown), "menu")
        # The menu's fifth entry is Open Portal.
        subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Return"],
                       check=True)
        self.assertEqual(wait_for(lambda: records("url"), "the portal home")[0][0],
                         ["https://portal.brevant.example"])


def visible_windows():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", ".*"],
                          capture_output=True, text=True).stdout.split()


if __name__ == "__main__":
    set_up_machine()
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(ROOT, ignore_errors=True)
