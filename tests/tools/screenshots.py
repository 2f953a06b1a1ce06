#!/usr/bin/python3
"""Makes the documentation's pictures from the real Linux program: on the private display and D-Bus
session of run-in-xvfb.sh, a real XFCE panel (xfconfd, xfwm4, xfce4-panel with its notification
area) shows the program's icon; the script opens its menu with the "Contact info" submenu, then the
contact card, takes a picture of each from the X server and optimises it with optipng.

Usage (as `make screenshots` runs it):
  run-in-xvfb.sh python3 screenshots.py BIN_FOLDER OUTPUT_FOLDER
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from desktop_session import PANEL_CHANNEL, wait_for as wait_until  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MARGIN = 12
CARD_TITLE = "Brevant, LLC"


def wait_for(what, check):
    return wait_until(check, what, timeout=30.0)


def bus_names():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames", None, GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, -1,
                         None).unpack()[0]


def registered_items():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    return bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                               "RegisteredStatusNotifierItems")),
                         GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def visible_windows():
    return set(xdotool("search", "--onlyvisible", "--classname", ".*").split())


def geometry(window):
    """A window's place on the screen and size with its frame, as (x, y, width, height)."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    x, y, w, h = (int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                           "Width", "Height"))
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                             text=True).stdout
    if "=" in extents:
        left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
        x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
    return x, y, w, h


def union(boxes):
    left = min(b[0] for b in boxes)
    top = min(b[1] for b in boxes)
    right = max(b[0] + b[2] for b in boxes)
    bottom = max(b[1] + b[3] for b in boxes)
    return left, top, right - left, bottom - top


def capture(box, path):
    x, y, w, h = box
    x, y = max(0, x - MARGIN), max(0, y - MARGIN)
    w, h = w + 2 * MARGIN, h + 2 * MARGIN
    # What the box holds beyond the windows (a menu's unused room) is the empty, black screen: cut
    # down to the windows, with the margin again around them.
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   check=True)
    subprocess.run(["/usr/bin/convert", path, "-bordercolor", "black", "-border", "1", "-fuzz", "2%",
                    "-trim", "+repage", "-border", str(MARGIN // 2), "-strip", path], check=True)
    subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", path], check=True)
    print(f"screenshots: {path} ({os.path.getsize(path)} bytes)")


def settled(box, what):
    """Waits until two pictures of `box` half a second apart are the same (drawing has ended)."""
    def same():
        shots = []
        for _ in range(2):
            out = subprocess.run(["import", "-window", "root", "-crop",
                                  "{2}x{3}+{0}+{1}".format(*box), "+repage", "rgb:-"],
                                 capture_output=True, check=True).stdout
            shots.append(out)
            time.sleep(0.5)
        return shots[0] == shots[1]
    wait_for(what + " drawn", same)


def main():
    bin_folder, output = (os.path.abspath(a) for a in sys.argv[1:3])
    os.makedirs(output, exist_ok=True)
    root = tempfile.mkdtemp(prefix="corvane-screenshots-")
    processes = []
    try:
        config = os.path.join(root, "config")
        channel = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml")
        os.makedirs(os.path.dirname(channel))
        with open(channel, "w") as f:
            f.write(PANEL_CHANNEL)
        # Nothing of the user's: the program writes its login entry and log into this folder.
        env = {**os.environ, "HOME": os.path.join(root, "home"), "XDG_CONFIG_HOME": config,
               "XDG_STATE_HOME": os.path.join(root, "state"),
               "XDG_CACHE_HOME": os.path.join(root, "cache"),
               "XDG_DATA_HOME": os.path.join(root, "data"),
               "XDG_DATA_DIRS": "/usr/local/share:/usr/share", "NO_AT_BRIDGE": "1"}
        os.makedirs(env["HOME"])
        log = open(os.path.join(root, "desktop.log"), "w")
        settings = glob.glob("/usr/lib/*/xfce4/xfconf/xfconfd")[0]
        processes.append(subprocess.Popen([settings], env=env, stdout=log, stderr=log))
        wait_for("the settings store", lambda: "org.xfce.Xfconf" in bus_names())
        for command in (["xfwm4", "--compositor=off"], ["xfce4-panel"]):
            processes.append(subprocess.Popen(command, env=env, stdout=log, stderr=log))
        wait_for("the panel's watcher", lambda: "org.kde.StatusNotifierWatcher" in bus_names())

        program = subprocess.Popen([os.path.join(bin_folder, "brevant-portal-tray")], env=env,
                                   stdout=log, stderr=log)
        processes.append(program)
        wait_for("the item taken by the panel", registered_items)
        panel = wait_for("the panel", lambda: xdotool("search", "--onlyvisible", "--class",
                                                      "xfce4-panel").split())[0]
        panel_box = geometry(panel)
        settled(panel_box, "the icon")
        x, y, w, h = panel_box
        shown = visible_windows()

        # The panel draws the item a moment after it took it: click until the menu opens.
        def menu_open():
            xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
            time.sleep(1.0)
            return visible_windows() - shown
        wait_for("the menu", menu_open)
        # The third entry is "Contact info"; Right opens its submenu.
        xdotool("key", "Down", "Down", "Down", "Right")
        menus = wait_for("the submenu", lambda: (lambda new: new if len(new) >= 2 else None)(
            visible_windows() - shown))
        # GTK keeps small helper windows of its own (off screen, or a pixel wide) beside the menus.
        shapes = [b for b in (geometry(m) for m in menus) if b[0] >= 0 and b[1] >= 0 and
                  b[2] > 10 and b[3] > 10]
        box = union([panel_box] + shapes)
        settled(box, "the menu")
        capture(box, os.path.join(output, "tray-menu.png"))

        # "Show contact card" is the submenu's last entry: seven steps down from its first.
        xdotool("key", *(["Down"] * 7), "Return")
        card = wait_for("the contact card", lambda: xdotool("search", "--onlyvisible", "--name",
                                                            f"^{CARD_TITLE}$").split())[0]
        xdotool("mousemove", "0", "1000")
        card_box = geometry(card)
        time.sleep(1.0)
        settled(card_box, "the card")
        capture(card_box, os.path.join(output, "contact-card.png"))
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
