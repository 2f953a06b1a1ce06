"""The real program under test on the private display and D-Bus session of run-in-xvfb.sh.

A session gives the program a home of its own (XDG folders, a recording handler for web, mail and
telephone addresses), acts as the StatusNotifier watcher the program's tray icon registers with,
clicks menu entries over the item's dbusmenu, and reads the card's page through the test probe
(card_probe.so, loaded by GTK from GTK_MODULES in this harness only).
"""
import ctypes
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BIN = os.path.join(os.environ["CORVANE_BINARY_DIR"], "bin")
PROGRAM = os.path.join(BIN, "brevant-portal-tray")
PROBE = os.path.join(BIN, "card_probe.so")
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""
WEBKIT_LIBRARIES = ("libwebkit2gtk-4.1", "libjavascriptcoregtk-4.1")
CARD_PROGRAM = "brevant-portal-tray-card"


def spin(seconds=0.05):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        context.iteration(False)
        time.sleep(0.005)


def wait_for(what, check, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        spin(0.05)
    raise AssertionError("timed out waiting for " + what)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


class Session:
    def __init__(self, extra_env=None, program=PROGRAM, prefix=(), handled=()):
        """`handled`: more types the recording handler takes ("x-scheme-handler/smb", ...)."""
        self.home = tempfile.mkdtemp(prefix="corvane-card-")
        self.opened = os.path.join(self.home, "opened.txt")
        self._write_url_recorder(handled)
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.items = []
        self._own_watcher()
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_DATA_DIRS": os.path.join(self.home, "empty"),
            "GTK_MODULES": PROBE,
        })
        env.update(extra_env or {})
        self.log_path = os.path.join(env.get("XDG_STATE_HOME") or os.path.join(self.home, ".local",
                                                                              "state"),
                                     "brevant-corvane", "corvane.log")
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        self.process = subprocess.Popen(list(prefix) + [program], env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)
        wait_for("the tray icon", lambda: self.items)

    # -- the program's surroundings

    def _write_url_recorder(self, handled):
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        os.makedirs(os.path.join(self.home, "config"))
        os.makedirs(os.path.join(self.home, "empty"))
        recorder = os.path.join(self.home, "record-url")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(recorder, 0o755)
        types = ["x-scheme-handler/%s" % s for s in ("http", "https", "mailto", "tel")]
        types += list(handled)
        with open(os.path.join(applications, "record-url.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Record URL\nExec=%s %%u\n"
                    "MimeType=%s\nNoDisplay=true\n"
                    % (recorder, "".join("%s;" % t for t in types)))
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for handled_type in types:
                f.write("%s=record-url.desktop\n" % handled_type)

    def _own_watcher(self):
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

        def on_call(connection, sender, path, interface, method, params, invocation):
            if method == "RegisterStatusNotifierItem":
                service = params.unpack()[0]
                if service.startswith("/"):
                    self.items.append((sender, service))
                else:
                    self.items.append((service, "/StatusNotifierItem"))
            invocation.return_value(None)

        def on_get(connection, sender, path, interface, name):
            return {"RegisteredStatusNotifierItems":
                    GLib.Variant("as", [name + path for name, path in self.items]),
                    "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                    "ProtocolVersion": GLib.Variant("i", 0)}[name]

        self.watcher = self.bus.register_object("/StatusNotifierWatcher", node.interfaces[0],
                                                on_call, on_get, None)
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "RequestName",
                                   GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                                   None, Gio.DBusCallFlags.NONE, -1, None)
        assert reply.unpack()[0] == 1, "another watcher owns the name"

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr_file.close()
        self.bus.unregister_object(self.watcher)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)),
                           None, Gio.DBusCallFlags.NONE, -1, None)
        shutil.rmtree(self.home, ignore_errors=True)

    # -- the tray menu

    def _call(self, name, path, interface, method, params, reply_type=None):
        return self.bus.call_sync(name, path, interface, method, params,
                                  GLib.VariantType(reply_type) if reply_type else None,
                                  Gio.DBusCallFlags.NONE, 10000, None).unpack()

    def click_menu(self, label):
        item, item_path = self.items[0]
        menu = self._call(item, item_path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")))[0]
        layout = self._call(item, menu, "com.canonical.dbusmenu", "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])))[1]
        entry = find_entry(layout, label)
        assert entry is not None, "no menu entry " + label
        self._call(item, menu, "com.canonical.dbusmenu", "Event",
                   GLib.Variant("(isvu)", (entry, "clicked", GLib.Variant("i", 0), 0)))

    def activate(self):
        """A left click on the tray icon, as a StatusNotifier host sends it."""
        item, item_path = self.items[0]
        self._call(item, item_path, "org.kde.StatusNotifierItem", "Activate",
                   GLib.Variant("(ii)", (0, 0)))

    # -- the program's process

    def mapped_webkit(self, pid=None):
        with open("/proc/%d/maps" % (pid or self.process.pid)) as maps:
            text = maps.read()
        return sorted({name for name in WEBKIT_LIBRARIES if name in text})

    def card_processes(self):
        """The card processes (brevant-portal-tray-card) the program started."""
        found = []
        for pid in descendants(self.process.pid):
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == CARD_PROGRAM:
                    found.append(pid)
            except OSError:
                pass
        return found

    def card_process(self):
        return wait_for("the card process", lambda: (self.card_processes() or [None])[0])

    def web_processes(self):
        """The WebKit web processes the program started (inside the sandbox's bwrap)."""
        found = []
        for pid in descendants(self.process.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip().startswith("WebKitWebProces"):
                        found.append(pid)
            except OSError:
                pass
        return found

    def wait_exit(self, timeout=20.0):
        end = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < end:
            spin(0.05)
        return self.process.poll()

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def log_texts(self):
        """The log file's lines without their time and process stamp."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as f:
            return [re.sub(r"^\S+ \[\d+\] ", "", line) for line in f.read().splitlines()]

    def opened_urls(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().splitlines()

    # -- the card's page, through the probe

    def probe(self, method, params=None, reply_type=None):
        return self._call("example.corvane.CardProbe", "/example/corvane/CardProbe",
                          "example.corvane.CardProbe", method, params, reply_type)

    def crash_card(self):
        """Makes the card process crash (a write through a null pointer); no reply comes."""
        self.bus.call("example.corvane.CardProbe", "/example/corvane/CardProbe",
                      "example.corvane.CardProbe", "Crash", None, None, Gio.DBusCallFlags.NONE,
                      -1, None, None, None)

    def run_js(self, body):
        return json.loads(self.probe("Run", GLib.Variant("(s)", (body,)), "(s)")[0])

    def events(self):
        try:
            return self.probe("Events", None, "(as)")[0]
        except GLib.Error:
            return []

    def count_calls(self, command):
        """How many calls of `command` the card's pages have sent so far."""
        return sum('"cmd":"%s"' % command in e for e in self.events())

    def wait_hydrated(self, timeout=30.0):
        """The monotonic time (µs) at which the page's first get_contact_info call arrived."""
        def hydrated():
            for event in self.events():
                stamp, kind, rest = event.split(" ", 2)
                if kind == "message" and '"cmd":"get_contact_info"' in rest:
                    return int(stamp)
            return None
        stamp = wait_for("the page's get_contact_info call", hydrated, timeout)
        # The reply is put into the page right after; wait until the page has it.
        wait_for("the page hydrated", lambda: self.run_js(
            "return document.readyState === 'complete'"), timeout)
        return stamp

    # -- the card's window on the X server

    def card_windows(self):
        out = run("xdotool", "search", "--all", "--onlyvisible", "--name", "^Brevant, LLC$")
        return [int(w) for w in out.split()]

    def card_window(self):
        return wait_for("the card window", lambda: (self.card_windows() or [None])[0])

    def send_delete(self, window):
        """What a window manager does for the close box and Alt+F4: WM_DELETE_WINDOW."""
        send_wm_delete(window)


def mount_namespace_prefix():
    """A private mount namespace for one program run, or None where none can be made."""
    for prefix in (["unshare", "--mount", "--propagation", "private"],
                   ["unshare", "--user", "--map-root-user", "--mount", "--propagation",
                    "private"]):
        if subprocess.run(prefix + ["true"], stderr=subprocess.DEVNULL).returncode == 0:
            return prefix
    return None


def gone(pid):
    """Ended: no such process, or one that only waits to be collected."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(children.get(current, []))
    return tree


def find_entry(layout, label):
    entry_id, properties, children = layout
    if properties.get("label", "").replace("_", "") == label:
        return entry_id
    for child in children:
        found = find_entry(child, label)
        if found is not None:
            return found
    return None


def window_geometry(window):
    info = run("xwininfo", "-id", str(window))
    fields = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        fields[key] = int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (fields["Absolute upper-left X"], fields["Absolute upper-left Y"], fields["Width"],
            fields["Height"])


def screen_size():
    info = run("xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", info).group(1)),
            int(re.search(r"Height:\s+(\d+)", info).group(1)))


def window_property(window, name):
    return run("xprop", "-id", str(window), name)


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_wm_delete(window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
