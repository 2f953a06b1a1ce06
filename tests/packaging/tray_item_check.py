#!/usr/bin/python3
"""Starts a tray program beside the tests' StatusNotifier watcher (tests/linux/sni_watcher.py) and
waits for the program to register its tray item. Run inside dbus-run-session, on an X display.

Usage: tray_item_check.py WATCHER PROGRAM [CARD_PROGRAM]
Prints the item's Id, Title and icon, ends the program and the watcher (by process id), and exits 0
when an item registered and shows an icon; 1 otherwise. With CARD_PROGRAM, also chooses "Show
contact card" in the item's menu and requires the program to start that card program.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def end(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def item_property(bus, service, path, name):
    try:
        reply = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                              GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]
    except GLib.Error:
        return None


def menu_entry(node, entry_id):
    """The menu protocol's number of the entry with this id of the program's."""
    number, properties, children = node
    if properties.get("x-brevant-entry-id") == entry_id:
        return number
    return next((n for n in (menu_entry(c, entry_id) for c in children) if n is not None), None)


def card_started(pid, card_program):
    """Whether a child of the program runs `card_program`."""
    for entry in Path("/proc").iterdir():
        try:
            parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            if parent == pid and os.path.realpath(entry / "exe") == os.path.realpath(card_program):
                return True
        except (OSError, ValueError, IndexError):
            continue
    return False


def open_card(bus, name, pid, card_program, seconds):
    """Chooses "Show contact card" and waits for the program to start its card program."""
    layout = None
    deadline = time.monotonic() + seconds
    while layout is None and time.monotonic() < deadline:
        try:  # the menu is exported on its own schedule, beside the item's registration
            layout = bus.call_sync(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])),
                                   GLib.VariantType("(u(ia{sv}av))"), Gio.DBusCallFlags.NONE,
                                   5000, None).unpack()[1]
        except GLib.Error:
            time.sleep(0.1)
    entry = menu_entry(layout, "contact_card") if layout else None
    if entry is None:
        print("FAIL the menu has no contact card entry")
        return 1
    bus.call_sync(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("s", ""), 0)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)
    while time.monotonic() < deadline:
        if card_started(pid, card_program):
            print(f"ok   the card opened with {card_program}")
            return 0
        time.sleep(0.1)
    print(f"FAIL the program did not start {card_program} for the card")
    return 1


def main():
    watcher_script, program = sys.argv[1], sys.argv[2]
    card_program = sys.argv[3] if len(sys.argv) > 3 else None
    seconds = 20
    log = Path(tempfile.mkdtemp()) / "watcher.log"
    watcher = subprocess.Popen(["/usr/bin/python3", watcher_script, str(log)],
                               stdout=subprocess.PIPE, text=True)
    process = None
    try:
        if watcher.stdout.readline().strip() != "ready":
            print("FAIL the StatusNotifier watcher did not start")
            return 1
        process = subprocess.Popen([program])
        registered = None
        deadline = time.monotonic() + seconds
        while registered is None and time.monotonic() < deadline and process.poll() is None:
            lines = log.read_text().splitlines() if log.exists() else []
            registered = next((l.split() for l in lines if l.startswith("registered ")), None)
            time.sleep(0.1)
        if registered is None:
            state = "still running" if process.poll() is None else f"ended: {process.returncode}"
            print(f"FAIL no tray item registered within {seconds} s (program {state})")
            return 1
        # "registered <service> <sender> <time>": the service is a bus name or an object path.
        service, sender = registered[1], registered[2]
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        properties = {n: item_property(bus, name, path, n)
                      for n in ("Id", "Title", "Status", "IconName", "IconPixmap", "Menu")}
        pixmaps = properties["IconPixmap"] or []
        print(f"item {name}{path}: Id={properties['Id']!r} Title={properties['Title']!r} "
              f"Status={properties['Status']!r} IconName={properties['IconName']!r} "
              f"IconPixmap={[(w, h) for w, h, _ in pixmaps]} Menu={properties['Menu']!r}")
        if not properties["IconName"] and not any(w > 0 and h > 0 for w, h, _ in pixmaps):
            print("FAIL the tray item shows no icon")
            return 1
        print("ok   the program registered its tray item")
        if card_program:
            return open_card(bus, name, process.pid, card_program, seconds)
        return 0
    finally:
        if process is not None:
            end(process)
        end(watcher)


if __name__ == "__main__":
    sys.exit(main())
