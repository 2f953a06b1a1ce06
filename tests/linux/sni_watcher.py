#!/usr/bin/python3
"""A StatusNotifier watcher and host of our own, for tests and `make run`.

Owns org.kde.StatusNotifierWatcher on the session bus, accepts item registrations and appends one
line per registration to the log file given as the first argument (or nowhere):
    registered <service> <sender> <CLOCK_MONOTONIC seconds>
Prints "ready" on standard output once it owns its name. Runs until killed.

A second argument gives the kind of desktop it plays, as real hosts differ:
    host      (the default) a host draws every item: IsStatusNotifierHostRegistered is true
    no-host   a watcher whose host has not come (yet): false until SIGUSR1, which registers the host
              and sends StatusNotifierHostRegistered
    refuse    every registration is refused with an error ("refused <service> ..." in the log)
    read-menu a host that reads the item the moment it registers, as some panels do: in its
              handler for the registration, before answering, it looks which of the item's objects
              the bus shows, reads every property of the item and asks the menu the Menu property
              names for its layout, and logs
              "menu <service> ok <entries>" or "menu <service> failed <error>"; it does the same
              the moment an item's name appears on the bus ("menu-at-name ...")
Each read of IsStatusNotifierHostRegistered appends "host-read <answer> <sender>".
"""
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

log_path = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] else None
mode = sys.argv[2] if len(sys.argv) > 2 else "host"
assert mode in ("host", "no-host", "refuse", "read-menu"), mode
host = mode != "no-host"
items = []
bus = None


def note(line):
    if log_path:
        with open(log_path, "a") as log:
            log.write(line + "\n")


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem" and mode == "refuse":
        note(f"refused {params.unpack()[0]} {sender} {time.monotonic():.6f}")
        invocation.return_dbus_error("org.kde.StatusNotifierWatcher.Error.Refused",
                                     "this watcher takes no items")
        return
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        if mode == "read-menu":
            note(f"menu {service} {read_menu(connection, service)}")
        if not service.startswith("/") and service not in items:
            items.append(service)
        if log_path:
            with open(log_path, "a") as log:
                log.write(f"registered {service} {sender} {time.monotonic():.6f}\n")
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                               "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def read_menu(connection, service):
    def call(path, interface, method, parameters, reply):
        return connection.call_sync(service, path, interface, method, parameters,
                                    GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10000,
                                    None).unpack()
    try:
        # What the bus shows of the item's objects right now (GDBus answers this itself, without
        # waiting for the item's main loop): the menu must be there as soon as the item is.
        tree = call("/", "org.freedesktop.DBus.Introspectable", "Introspect", None, "(s)")[0]
        shown = sorted(node.path for node in Gio.DBusNodeInfo.new_for_xml(tree).nodes)
        if "StatusNotifierItem" in shown and "MenuBar" not in shown:
            return "failed the bus shows " + ",".join(shown)
        properties = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
        layout = call(properties["Menu"], "com.canonical.dbusmenu", "GetLayout",
                      GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
    except (GLib.Error, KeyError) as error:
        return "failed " + str(error).replace("\n", " ")
    return f"ok {len(layout[2])}"


def on_get(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        note(f"host-read {host} {sender}")
        return GLib.Variant("b", host)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def host_arrives():
    global host
    host = True
    bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierHostRegistered", None)
    return GLib.SOURCE_CONTINUE


def on_name_owner(connection, sender, path, interface, signal_name, params):
    name, old, new = params.unpack()
    if name.startswith("org.kde.StatusNotifierItem-") and new and not old:
        note(f"menu-at-name {name} {read_menu(connection, name)}")


def on_bus(connection, name):
    global bus
    bus = connection
    if mode == "read-menu":
        connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                    "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                    Gio.DBusSignalFlags.NONE, on_name_owner)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("watcher name lost", file=sys.stderr, flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 on_lost)
loop = GLib.MainLoop()
for number in (signal.SIGINT, signal.SIGTERM):
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, host_arrives)
loop.run()
