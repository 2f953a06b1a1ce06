#!/usr/bin/python3
"""Starts a tray program beside the tests' StatusNotifier watcher (tests/linux/sni_watcher.py) and
waits for the program to register its tray item. Run inside dbus-run-session, on an X display.

Usage: tray_item_check.py WATCHER PROGRAM [SECONDS]
Prints the item's Id, Title and icon, ends the program and the watcher (by process id), and exits 0
when an item registered and shows an icon; 1 otherwise.
"""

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


def main():
    watcher_script, program = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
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
        return 0
    finally:
        if process is not None:
            end(process)
        end(watcher)


if __name__ == "__main__":
    sys.exit(main())
