#!/usr/bin/python3
"""Starts a tray program and waits for it to register a StatusNotifierItem with the watcher that
this script runs on the session bus (run it inside dbus-run-session, on an X display).

Usage: tray_item_check.py PROGRAM [SECONDS]
Prints the item's service, Id, Title and icon, ends the program (by its process id) and exits 0
when an item registered and shows an icon; 1 otherwise.
"""

import os
import signal
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
"""


def main():
    program = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    items = []

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            # An item may name itself by bus name or by object path.
            if service.startswith("/"):
                items.append((sender, service))
            else:
                items.append((service, "/StatusNotifierItem"))
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
            loop.quit()
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{s}{p}" for s, p in items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    owned = []
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                   Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: (owned.append(True), loop.quit()), None)
    GLib.timeout_add_seconds(5, loop.quit)
    loop.run()
    if not owned:
        print("FAIL could not own org.kde.StatusNotifierWatcher")
        return 1

    process = subprocess.Popen([program])
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    try:
        if not items:
            print(f"FAIL no tray item registered within {seconds} s "
                  f"(program {'still running' if process.poll() is None else 'ended: ' + str(process.returncode)})")
            return 1
        service, path = items[0]
        properties = {}
        for name in ("Id", "Title", "Status", "IconName", "IconPixmap", "Menu"):
            try:
                reply = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                                      GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                      GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
                properties[name] = reply.unpack()[0]
            except GLib.Error:
                properties[name] = None
        pixmaps = properties.get("IconPixmap") or []
        print(f"item {service}{path}: Id={properties['Id']!r} Title={properties['Title']!r} "
              f"Status={properties['Status']!r} IconName={properties['IconName']!r} "
              f"IconPixmap={[(w, h) for w, h, _ in pixmaps]} Menu={properties['Menu']!r}")
        if not properties["IconName"] and not any(w > 0 and h > 0 for w, h, _ in pixmaps):
            print("FAIL the tray item shows no icon")
            return 1
        print("ok   the program registered its tray item")
        return 0
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()


if __name__ == "__main__":
    sys.exit(main())
