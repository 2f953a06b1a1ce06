#!/usr/bin/python3
"""The Linux program end to end, as a desktop and a user meet it.

Runs on a private Xvfb display and D-Bus session (run-in-xvfb.sh). It re-runs itself in a mount
namespace of its own with a tmpfs over /opt, where a fake browser stands at the fixed path the
program looks for first; a recording handler takes every address through XDG_DATA_HOME and
XDG_CONFIG_HOME; a StatusNotifier watcher of our own (sni_watcher.py) hosts the tray item.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
from desktop_session import in_private_mount_namespace  # noqa: E402

in_private_mount_namespace(__file__)

import gi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from x_selection import system_tray_owned  # noqa: E402
from desktop_session import (APP_ID, FAKE_BROWSER, TICKETS, TRAY_APPEARED_LINE,  # noqa: E402
                             TITLE, WAIT, WAITING_FOR_TRAY_LINE, clear_folder, wait_for,
                             write)

PROGRAM = os.environ["CORVANE_PROGRAM"]

ROOT = tempfile.mkdtemp(prefix="corvane-linux-")
RECORDS = os.path.join(ROOT, "records")


def set_up_machine():
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/opt"], check=True)
    os.makedirs(RECORDS)
    # Each start of the fake browser or of the URL handler leaves one file, one argument a line,
    # which appears whole.
    record = ("#!/bin/sh\nt=$(mktemp \"$CORVANE_RECORDS/part.XXXXXX\")\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$t\"\n"
              "mv \"$t\" \"$(mktemp -u \"$CORVANE_RECORDS/{}.XXXXXX\")\"\n")
    write(FAKE_BROWSER, record.format("browser"), 0o755)
    recorder = os.path.join(ROOT, "bin", "url-recorder")
    write(recorder, record.format("url"), 0o755)
    data_home = os.path.join(ROOT, "data")
    write(os.path.join(data_home, "applications", "url-recorder.desktop"),
          "[Desktop Entry]\nType=Application\nName=URL recorder\n"
          f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
          "x-scheme-handler/mailto;x-scheme-handler/tel;\n")
    schemes = ["http", "https", "mailto", "tel"]
    write(os.path.join(ROOT, "config", "mimeapps.list"),
          "[Default Applications]\n" +
          "".join(f"x-scheme-handler/{s}=url-recorder.desktop\n" for s in schemes))
    os.environ.update({
        "HOME": os.path.join(ROOT, "home"),
        "XDG_CONFIG_HOME": os.path.join(ROOT, "config"),
        "XDG_DATA_HOME": data_home,
        "XDG_DATA_DIRS": os.path.join(ROOT, "no-system-data"),
        "XDG_STATE_HOME": os.path.join(ROOT, "state"),
        "CORVANE_RECORDS": RECORDS,
        "NO_AT_BRIDGE": "1",
    })
    os.makedirs(os.environ["HOME"])


def records(kind):
    """The recorded starts of `kind` ("browser" or "url"), oldest first, each a list of lines."""
    found = []
    for name in os.listdir(RECORDS):
        if name.startswith(kind + "."):
            path = os.path.join(RECORDS, name)
            with open(path) as f:
                found.append((os.stat(path).st_mtime_ns, f.read().splitlines()))
    return [lines for _, lines in sorted(found)]


def clear_records():
    clear_folder(RECORDS)


LOG = os.path.join(ROOT, "state", "brevant-corvane", "corvane.log")
STAMPED = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] (.*)")
START_NOTE = "start: brevant-portal-tray 1.0.0 on Linux x64: "


def log_lines():
    """The log file's lines as (process id, text); a line without its stamp fails the test."""
    if not os.path.exists(LOG):
        return []
    with open(LOG) as f:
        content = f.read()
    assert content.endswith("\n") or not content, f"a cut line: {content[-200:]!r}"
    lines = []
    for line in content.splitlines():
        match = STAMPED.fullmatch(line)
        assert match, f"a line without time and process id: {line!r}"
        lines.append((int(match.group(1)), match.group(2)))
    return lines


BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, parameters=None, reply="()"):
    return BUS.call_sync(name, path, interface, method, parameters, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 10000, None).unpack()


def item_property(name, prop):
    return call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")[0]


def bus_names():
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ListNames", None, "(as)")[0]


def item_names():
    return sorted(n for n in bus_names() if n.startswith("org.kde.StatusNotifierItem-"))


def menu_event(name, entry, event="clicked"):
    call(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
         GLib.Variant("(isvu)", (entry, event, GLib.Variant("s", ""), 0)))


def layout(name):
    """The item's menu tree. The menu is exported on its own schedule, beside the item's
    registration: a host that asks early is told to ask again."""
    def read():
        try:
            return call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        except GLib.Error as error:
            if "UnknownMethod" not in str(error):
                raise
            return None
    return wait_for(read, "the menu exported")


def menu_ids(node, found=None):
    """The menu protocol's number of each entry, by the program's id of the entry."""
    found = {} if found is None else found
    number, properties, children = node
    if "x-brevant-entry-id" in properties:
        found[properties["x-brevant-entry-id"]] = number
    for child in children:
        menu_ids(child, found)
    return found


def shape(node):
    """The tree as the user sees it: (id, label, kind, children) with the protocol's numbers left
    out."""
    _, properties, children = node
    kind = properties.get("type", "submenu" if properties.get("children-display") == "submenu"
                          else "item")
    entry = (properties.get("x-brevant-entry-id", ""), properties.get("label", ""), kind,
             properties.get("enabled", True))
    return (entry, [shape(child) for child in children])


class Watcher:
    def __init__(self):
        self.log = tempfile.mktemp(prefix="watcher-", dir=ROOT)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "sni_watcher.py"),
                                         self.log], stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def registrations(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split()[1] for line in f if line.startswith("registered ")]

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()
        wait_for(lambda: "org.kde.StatusNotifierWatcher" not in bus_names(), "the watcher gone")


class Program:
    def __init__(self, path=PROGRAM, args=(), cwd=None, env=None):
        self.errors = tempfile.mktemp(prefix="stderr-", dir=ROOT)
        with open(self.errors, "w") as err:
            self.process = subprocess.Popen([path, *args], cwd=cwd or ROOT, stderr=err,
                                            env={**os.environ, **(env or {})})
        self.item = f"org.kde.StatusNotifierItem-{self.process.pid}-1"

    def lines(self):
        with open(self.errors) as f:
            return f.read().splitlines()

    def wait_registered(self, watcher):
        wait_for(lambda: self.item in watcher.registrations(), "the item registered")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=WAIT)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        clear_records()
        self.started = []
        shutil.rmtree(os.path.join(ROOT, "config", "autostart"), ignore_errors=True)

    def tearDown(self):
        for thing in reversed(self.started):
            if isinstance(thing, Program):
                thing.stop()
            else:
                thing.stop()
        wait_for(lambda: APP_ID not in bus_names(), "the program's name released")

    def watcher(self):
        watcher = Watcher()
        self.started.append(watcher)
        return watcher

    def program(self, **kwargs):
        program = Program(**kwargs)
        self.started.append(program)
        return program

    def test_item_reads_back_and_every_entry_acts(self):
        watcher = self.watcher()
        program = self.program()
        program.wait_registered(watcher)
        name = program.item

        self.assertEqual(item_property(name, "Id"), APP_ID)
        self.assertEqual(item_property(name, "Title"), TITLE)
        self.assertEqual(item_property(name, "Status"), "Active")
        self.assertEqual(item_property(name, "ToolTip")[2], TITLE)
        self.assertFalse(item_property(name, "ItemIsMenu"))
        width, height, rgba = subprocess.run([os.environ["CORVANE_PRINT_ICON"]], check=True,
                                             capture_output=True, text=True).stdout.split()
        rgba = bytes.fromhex(rgba)
        argb = b"".join(bytes([rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]])
                        for i in range(0, len(rgba), 4))
        pixmaps = item_property(name, "IconPixmap")
        self.assertEqual((pixmaps[0][0], pixmaps[0][1]), (16, 16))
        self.assertEqual((int(width), int(height)), (16, 16))
        self.assertEqual(bytes(pixmaps[0][2]), argb)
        # The larger images of the icon file follow, each complete.
        self.assertEqual([(w, h) for w, h, _ in pixmaps[1:]], [(32, 32), (48, 48), (64, 64),
                                                              (128, 128)])
        self.assertTrue(all(len(data) == w * h * 4 for w, h, data in pixmaps))

        # The left click.
        call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
             GLib.Variant("(ii)", (10, 10)))
        started = wait_for(lambda: records("browser"), "the fake browser")
        profile = os.path.join(os.environ["HOME"], ".local/share/brevant/corvane/browser-app")
        self.assertEqual(started, [[f"--app={TICKETS}", "--window-size=600,800",
                                    "--window-position=80,60", f"--user-data-dir={profile}",
                                    "--no-first-run", "--no-default-browser-check"]])

        tree = layout(name)
        item = lambda i, label: ((i, label, "item", True), [])  # noqa: E731
        separator = (("", "", "separator", True), [])
        self.assertEqual(shape(tree), (("", "", "submenu", True), [
            item("new_ticket", "New Ticket"),
            item("manage_tickets", "Manage Tickets"),
            (("contact", "Contact info", "submenu", True), [
                item("contact_email", "Email: support@brevant.example"),
                item("contact_phone", "Phone: 800-555-0142"),
                item("contact_website", "Website: www.brevant.example"),
                item("contact_remote_support", "Remote Support: Click here"),
                separator,
                item("copy_email", "Copy email"),
                item("copy_phone", "Copy phone"),
                item("copy_website", "Copy website"),
                item("contact_card", "Show contact card"),
            ]),
            item("remote_support", "Remote Support"),
            item("open_portal", "Open Portal"),
            separator,
            item("quit", "Quit"),
        ]))

        numbers = menu_ids(tree)
        opened = [("open_portal", "https://portal.brevant.example"),
                  ("remote_support", "https://brevant.remote-assist.example/"),
                  ("contact_remote_support", "https://brevant.remote-assist.example/"),
                  ("contact_email", "mailto:support@brevant.example"),
                  ("contact_website", "https://www.brevant.example")]
        for entry, address in opened:
            clear_records()
            menu_event(name, numbers[entry])
            self.assertEqual(wait_for(lambda: records("url"), f"{entry} opened"), [[address]])
        launched = [("new_ticket", "https://portal.brevant.example/tickets/new"),
                    ("manage_tickets", TICKETS)]
        for entry, address in launched:
            clear_records()
            menu_event(name, numbers[entry])
            self.assertEqual(wait_for(lambda: records("browser"), entry)[0][0], "--app=" + address)
        copied = [("copy_email", "support@brevant.example"), ("copy_phone", "800-555-0142"),
                  ("contact_phone", "800-555-0142"), ("copy_website", "https://www.brevant.example")]
        clear_records()
        read = lambda: subprocess.run(  # noqa: E731
            ["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True).stdout
        for entry, text in copied:
            subprocess.run(["xclip", "-selection", "clipboard"], input="before", text=True,
                           check=True)
            wait_for(lambda: read() == "before", "xclip holding the clipboard")
            menu_event(name, numbers[entry])
            self.assertEqual(wait_for(lambda: read() if read() != "before" else None, entry), text)
        self.assertEqual(records("browser"), [], "no copy started a browser")

        menu_event(name, numbers["quit"])
        self.assertEqual(program.process.wait(timeout=WAIT), 0)
        self.assertEqual(program.lines(), [])

    def test_item_registers_again_with_every_new_watcher(self):
        watcher = self.watcher()
        program = self.program()
        program.wait_registered(watcher)
        watcher.stop()
        self.started.remove(watcher)
        again = self.watcher()
        program.wait_registered(again)
        self.assertEqual(again.registrations(), [program.item])

    def test_without_a_watcher_it_runs_on_and_registers_once_one_appears(self):
        program = self.program()
        wait_for(lambda: program.item in bus_names(), "the item exported")
        wait_for(lambda: program.lines(), "the line about the missing tray")
        self.assertEqual(program.lines(), [WAITING_FOR_TRAY_LINE])
        self.assertIsNone(program.process.poll())
        watcher = self.watcher()
        program.wait_registered(watcher)

    def test_without_a_watcher_the_system_tray_icon_stands_in(self):
        # An XEMBED tray (trayer) and no StatusNotifier watcher: the older tray icon shows, a left
        # click opens the ticket list and a right click the menu.
        trayer_output = tempfile.TemporaryFile(mode="w+")
        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype",
                                   "pixel", "--width", "100", "--height", "24"],
                                  stdout=trayer_output, stderr=subprocess.STDOUT)
        try:
            # The tray exists once it owns the system tray selection, not when its window does.
            wait_for(system_tray_owned, "the tray")
            program = self.program()
            icon = wait_for(lambda: search_windows("--name", TITLE), "the tray icon")[0]
            subprocess.run(["xdotool", "mousemove", "--window", icon, "8", "8", "click", "1"],
                           check=True)
            self.assertEqual(wait_for(lambda: records("browser"), "the ticket list")[0][0],
                             f"--app={TICKETS}")
            shown = search_windows("--onlyvisible", "--pid", str(program.process.pid))
            subprocess.run(["xdotool", "mousemove", "--window", icon, "8", "8", "click", "3"],
                           check=True)
            wait_for(lambda: len(search_windows("--onlyvisible", "--pid",
                                                str(program.process.pid))) > len(shown),
                     "the menu")
            # The menu's fifth entry is Open Portal.
            subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Return"],
                           check=True)
            self.assertEqual(wait_for(lambda: records("url"), "the portal home"),
                             [["https://portal.brevant.example"]])
            # (GTK may warn about theme icons: the test hides the system's data folders.)
            self.assertEqual([line for line in program.lines()
                              if line in (WAITING_FOR_TRAY_LINE, TRAY_APPEARED_LINE)], [],
                             "a tray host exists: no line about it")
        except AssertionError:
            trayer_output.seek(0)
            print("trayer said:\n" + trayer_output.read(), file=sys.stderr)
            raise
        finally:
            trayer.terminate()
            trayer.wait()
            trayer_output.close()

    def test_without_a_session_bus_it_runs_on_its_own(self):
        program = self.program(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" +
                                    os.path.join(ROOT, "no-bus")})
        wait_for(lambda: program.lines(), "the line about the bus")
        time.sleep(0.5)
        lines = program.lines()
        self.assertEqual(len([line for line in lines if line.startswith("no session bus (")]), 1,
                         lines)
        self.assertTrue(lines[0].endswith("); running without the single-instance guard"), lines)
        self.assertIsNone(program.process.poll())
        self.assertEqual(program.stop(), 0)

    def test_second_start_hands_over_and_ends(self):
        watcher = self.watcher()
        first = self.program()
        first.wait_registered(watcher)
        elsewhere = tempfile.mkdtemp(dir=ROOT)
        second = Program(args=["--other", "a|b"], cwd=elsewhere)
        self.assertEqual(second.process.wait(timeout=WAIT), 0)
        self.assertEqual(second.lines(), [])
        self.assertEqual(wait_for(lambda: records("browser"), "the ticket list")[0][0],
                         f"--app={TICKETS}")
        self.assertEqual(item_names(), [first.item])
        self.assertIsNone(first.process.poll())

    def test_the_log_keeps_every_line_and_how_each_start_ended(self):
        shutil.rmtree(os.path.join(ROOT, "state"), ignore_errors=True)
        folder = os.path.join(ROOT, "config", "autostart")
        write(folder, "a file where the folder should be")
        try:
            watcher = self.watcher()
            first = self.program()
            first.wait_registered(watcher)
            failure = f"failed to enable login autostart: {folder}: Not a directory"
            wait_for(lambda: len(log_lines()) >= 2, "the first start's lines in the log")
            second = Program()
            self.assertEqual(second.process.wait(timeout=WAIT), 0)
            # The hand-over's ticket list, before the test ends: a late record would be counted by
            # the next test.
            wait_for(lambda: len(records("browser")) == 1, "the hand-over's ticket list")
            self.assertEqual(log_lines(), [
                (first.process.pid, START_NOTE + "first instance"),
                (first.process.pid, failure),
                (second.process.pid, START_NOTE + "handing over to the running instance"),
            ])
            # Standard error is as it would be without the log: the notes are the log's alone.
            self.assertEqual(first.lines(), [failure])
            self.assertEqual(second.lines(), [])
        finally:
            os.unlink(folder)

    def test_twenty_starts_at_once_make_one_program(self):
        watcher = self.watcher()
        starts = [self.program() for _ in range(20)]
        ended = wait_for(lambda: [p for p in starts if p.process.poll() is not None]
                         if sum(p.process.poll() is not None for p in starts) >= 19 else None,
                         "19 hand-overs", 60)
        self.assertEqual(len(ended), 19)
        self.assertEqual([p.process.returncode for p in ended], [0] * 19)
        running = [p for p in starts if p.process.poll() is None]
        running[0].wait_registered(watcher)
        wait_for(lambda: len(records("browser")) >= 19, "19 ticket lists")
        time.sleep(0.5)  # time for a start opened twice to show
        opened = records("browser")
        self.assertEqual(len(opened), 19)
        self.assertTrue(all(r[0] == f"--app={TICKETS}" for r in opened))
        self.assertEqual(item_names(), [running[0].item])

    def test_a_start_while_the_program_quits_is_never_lost_nor_doubled(self):
        watcher = self.watcher()
        outcomes = {"ran on its own": 0, "handed over": 0}
        for round in range(20):
            clear_records()
            first = self.program()
            first.wait_registered(watcher)
            quit_entry = menu_ids(layout(first.item))["quit"]
            # The second start and Quit at the same moment, in both orders and with a little delay
            # between them. Which way a round goes depends on the machine's load, so the test
            # claims neither way; the start that meets an instance on its way out is pinned by
            # the stand-in test below.
            if round % 2:
                menu_event(first.item, quit_entry)
            second = self.program()
            time.sleep(0.005 * (round // 2))
            if not round % 2:
                menu_event(first.item, quit_entry)
            self.assertEqual(first.process.wait(timeout=WAIT), 0)
            wait_for(lambda: second.process.poll() is not None or
                     second.item in watcher.registrations(), "the second start settled")
            if second.process.poll() is None:
                # The old program had gone: the new one runs on its own, alone.
                self.assertEqual(item_names(), [second.item], f"round {round}")
                self.assertEqual(records("browser"), [], f"round {round}")
                self.assertEqual(second.stop(), 0)
                outcomes["ran on its own"] += 1
            else:
                outcomes["handed over"] += 1
                # The old program took the start before it ended: the ticket list opened.
                self.assertEqual(second.process.returncode, 0, f"round {round}: {second.lines()}")
                self.assertEqual(second.lines(), [], f"round {round}")
                wait_for(lambda: records("browser"), f"the ticket list in round {round}")
                self.assertEqual(len(records("browser")), 1, f"round {round}")
            wait_for(lambda: APP_ID not in bus_names(), "the name released")
        print(f"quitting race: {outcomes}", file=sys.stderr)

    def test_a_start_meeting_an_instance_on_its_way_out_becomes_the_instance(self):
        # The running instance ends while the start's hand-over waits for its answer: the start
        # tries again, finds the name free and becomes the instance itself.
        watcher = self.watcher()
        stand_in = subprocess.Popen([sys.executable, "-c", STAND_IN, APP_ID, "ending"],
                                    stdout=subprocess.PIPE)
        try:
            self.assertEqual(read_line(stand_in, "the stand-in ready"), "ready")
            second = self.program()
            self.assertEqual(read_line(stand_in, "the hand-over at the stand-in"),
                             "hand-over pending")
            self.assertEqual(stand_in.wait(timeout=WAIT), 0)
            second.wait_registered(watcher)
            self.assertIsNone(second.process.poll())
            self.assertEqual(item_names(), [second.item])
            self.assertEqual(second.lines(), [])
            self.assertEqual(records("browser"), [], "nobody took the start as a hand-over")
            self.assertEqual([text for pid, text in log_lines() if pid == second.process.pid],
                             [START_NOTE + "first instance"])
        finally:
            if stand_in.poll() is None:
                stand_in.kill()
            stand_in.wait()
            stand_in.stdout.close()

    def test_a_running_instance_that_never_answers_does_not_hold_a_second_start(self):
        # A stand-in owns the program's name and objects, and never handles a message.
        stand_in = subprocess.Popen([sys.executable, "-c", STAND_IN, APP_ID, "hung"],
                                    stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(stand_in.stdout.readline().strip(), "ready")
            began = time.monotonic()
            second = Program()
            second.process.wait(timeout=30)
            self.assertEqual(second.process.returncode, 0)
            waited = time.monotonic() - began
            print(f"second start ended after {waited:.1f} s", file=sys.stderr)
            self.assertEqual(second.lines(), [
                "the running instance did not respond within 5 seconds; this start ends"])
            # The whole limit and not much more: a start that gave up early would drop the start
            # of a busy instance that was about to answer.
            self.assertGreaterEqual(waited, 5.0)
            self.assertLess(waited, 12.0)
            self.assertEqual([text for pid, text in log_lines() if pid == second.process.pid], [
                "the running instance did not respond within 5 seconds; this start ends",
                START_NOTE + "handing over to the running instance"])
            self.assertIsNone(stand_in.poll(), "the stand-in is unaffected")
            self.assertNotIn(second.item, bus_names())
        finally:
            stand_in.kill()
            stand_in.wait()
            stand_in.stdout.close()

    def test_login_entry_is_rewritten_at_every_start(self):
        watcher = self.watcher()
        program = self.program()
        program.wait_registered(watcher)
        entry = os.path.join(ROOT, "config", "autostart", APP_ID + ".desktop")
        with open(entry) as f:
            self.assertEqual(f.read(), "[Desktop Entry]\nType=Application\nName=Corvane\n"
                             f"TryExec={PROGRAM}\nExec=\"{PROGRAM}\"\nTerminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
        self.assertEqual(program.stop(), 0)
        self.started.remove(program)

        odd = os.path.join(ROOT, "it's a \"quoted\" 100% $HOME `x` back\\slash", "tray")
        os.makedirs(os.path.dirname(odd))
        shutil.copy(PROGRAM, odd)
        moved = self.program(path=odd)
        moved.wait_registered(watcher)
        with open(entry) as f:
            exec_value = [line[5:] for line in f.read().splitlines() if line.startswith("Exec=")]
        self.assertEqual(parse_exec(exec_value[0]), ["/bin/sh", "-c", 'exec "$0"', odd])
        self.assertEqual([n for n in os.listdir(os.path.dirname(entry))], [APP_ID + ".desktop"],
                         "no temporary file is left")

    def test_an_unwritable_login_entry_is_a_line_and_the_program_runs_on(self):
        write(os.path.join(ROOT, "config", "autostart"), "a file where the folder should be")
        watcher = self.watcher()
        program = self.program()
        program.wait_registered(watcher)
        folder = os.path.join(ROOT, "config", "autostart")
        self.assertEqual(program.lines(),
                         [f"failed to enable login autostart: {folder}: Not a directory"])
        self.assertIsNone(program.process.poll())
        os.unlink(folder)

    def test_contact_card_falls_back_to_a_message_box_each_time(self):
        dialogs = os.path.join(ROOT, "dialogs.log")
        watcher = self.watcher()
        # The card program is looked for beside the program only: a copy elsewhere has none.
        alone = os.path.join(ROOT, "alone")
        os.makedirs(alone, exist_ok=True)
        shutil.copy(PROGRAM, alone)
        program = self.program(path=os.path.join(alone, os.path.basename(PROGRAM)),
                               env={"GTK_MODULES": os.environ["CORVANE_DIALOG_PROBE"],
                                    "CORVANE_DIALOG_LOG": dialogs})
        program.wait_registered(watcher)
        card = menu_ids(layout(program.item))["contact_card"]
        summary = ("Brevant, LLC\n\nEmail: support@brevant.example\nPhone: 800-555-0142\n\n"
                   "Website: www.brevant.example\n"
                   "Remote Support: Click here (https://brevant.remote-assist.example/)")
        self.assertEqual(len(summary.split("\n")), 7)
        for shown in (1, 2):
            menu_event(program.item, card)
            box = wait_for(lambda: read_dialogs(dialogs)[shown - 1:], "the message box")[0]
            self.assertEqual(box["title"], "Brevant, LLC")
            self.assertEqual(box["text"], summary)
            self.assertEqual(box["secondary"], "")
            self.assertEqual(box["type"], 0, "an information icon")
            self.assertTrue(box["modal"])
            self.assertEqual(box["buttons"], ["_OK"])
            failed = [line for line in program.lines() if line.startswith("contact window failed")]
            self.assertEqual(len(failed), shown)
            self.assertTrue(failed[0].startswith(
                "contact window failed: the contact card program cannot be started: "), failed[0])
            with open(f"/proc/{program.process.pid}/maps") as maps:
                self.assertNotIn("libwebkit2gtk", maps.read())
            subprocess.run(["xdotool", "mousemove", str(box["ok_x"]), str(box["ok_y"]),
                            "click", "1"], check=True)
            wait_for(lambda: not window_exists(box["xid"]), "the box closed")
            self.assertIsNone(program.process.poll())
            self.assertEqual(item_property(program.item, "Title"), TITLE, "the program answers")


# A stand-in for a running instance: it owns the program's name and the objects a second start
# talks to. "hung": it never handles a message (its main loop does not run). "ending": it answers
# the registration, then ends while the hand-over waits for its answer, giving none.
STAND_IN = """
import os, sys, time
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml('''<node>
  <interface name="org.gtk.Application">
    <method name="CommandLine"><arg type="o" direction="in"/><arg type="aay" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="out"/></method>
  </interface>
  <interface name="org.gtk.Actions">
    <method name="DescribeAll"><arg type="a{s(bgav)}" direction="out"/></method>
  </interface>
</node>''')
def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "DescribeAll":
        invocation.return_value(GLib.Variant("(a{s(bgav)})", ({},)))
    else:
        os.write(1, b"hand-over pending\\n")
        os._exit(0)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
path = "/" + sys.argv[1].replace(".", "/")
for interface in node.interfaces:
    bus.register_object(path, interface, on_call, None, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", GLib.Variant("(su)", (sys.argv[1], 4)), None, 0, -1, None)
os.write(1, b"ready\\n")
if sys.argv[2] == "hung":
    time.sleep(3600)
GLib.MainLoop().run()
"""


def read_line(process, what, timeout=WAIT):
    """The next line `process` writes on its standard output, waiting at most `timeout`."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([process.stdout], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            raise AssertionError(f"timed out waiting for {what}")
        chunk = os.read(process.stdout.fileno(), 1)
        if not chunk:
            raise AssertionError(f"{what}: the stand-in ended first")
        line += chunk
    return line.decode().strip()


def read_dialogs(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [GLib.Variant.parse(None, line, None, None).unpack() for line in f]


def search_windows(*criteria):
    found = subprocess.run(["xdotool", "search", *criteria], capture_output=True, text=True)
    return found.stdout.split()


def window_exists(xid):
    shown = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True)
    return shown.returncode == 0 and "IsViewable" in shown.stdout


def parse_exec(value):
    """An Exec value read by the Desktop Entry rules: string escapes, then quoting and '%%'."""
    text, i = "", 0
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\":
            text += escapes[value[i + 1]]
            i += 2
        else:
            text += value[i]
            i += 1
    arguments, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        argument = ""
        if text[i] == '"':
            i += 1
            while text[i] != '"':
                if text[i] == "\\":
                    assert text[i + 1] in '"`$\\', text
                    i += 1
                elif text[i] == "%":
                    assert text[i + 1] == "%", text
                    i += 1
                argument += text[i]
                i += 1
            i += 1
        else:
            while i < len(text) and text[i] != " ":
                if text[i] == "%":
                    assert text[i + 1] == "%", text
                    i += 1
                argument += text[i]
                i += 1
        arguments.append(argument)
    return arguments


if __name__ == "__main__":
    set_up_machine()
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(ROOT, ignore_errors=True)
