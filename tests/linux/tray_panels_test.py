#!/usr/bin/python3
"""The tray icon on the panels it meets after login: its size in an XEMBED system tray (trayer from
Debian, screenshots of the slot), a host that reads the menu the moment the item registers, and
what the program says when the panel comes after it.

Runs like desktop_hosts_test.py (whose watcher, program and tray it uses): on a private Xvfb display
and D-Bus session, in a mount namespace of its own.
"""
import contextlib
import os
import subprocess
import sys
import unittest

from desktop_session import in_private_mount_namespace  # noqa: E402

in_private_mount_namespace(__file__)

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf  # noqa: E402

from desktop_hosts_test import (ROOT, Harness, Program, Trayer, Watcher,  # noqa: E402
                                bus_names, set_up_machine, stand_in_visible)
from desktop_session import (APP_ID, TITLE, TRAY_APPEARED_LINE, WAITING_FOR_TRAY_LINE,  # noqa: E402
                             wait_for)

ICON_32 = os.environ["CORVANE_ICON_32"]
RUNS_UNDER_LOAD = 50


def window_shape(window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in shape.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def icon_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def screen_pixels(x, y, width, height):
    """The screen's pixels in the rectangle, as rows of (r, g, b)."""
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, x, y, width, height)
    return pixbuf_rows(shot)


def pixbuf_rows(pixbuf):
    data = pixbuf.get_pixels()
    step, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    return [[tuple(data[row * stride + col * step:row * stride + col * step + 3])
             for col in range(pixbuf.get_width())] for row in range(pixbuf.get_height())]


def rgba_rows(width, height, rgba):
    """An RGBA image (bytes) composed over black, as rows of (r, g, b): the icon is opaque."""
    return [[tuple(rgba[(row * width + col) * 4:(row * width + col) * 4 + 3])
             for col in range(width)] for row in range(height)]


def drawn_extent(rows, background):
    """Width and height of the box around every pixel that differs from the background."""
    far = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row)
           if max(abs(a - b) for a, b in zip(pixel, background)) > 40]
    if not far:
        return (0, 0)
    xs, ys = [x for x, _ in far], [y for _, y in far]
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def largest_difference(rows, expected):
    return max(max(abs(a - b) for a, b in zip(p, q))
               for row, other in zip(rows, expected) for p, q in zip(row, other))


class Cases(Harness):
    """Runs each case of a table on its own: what a case started is stopped after it, passed or
    failed."""

    @contextlib.contextmanager
    def case(self, **names):
        with self.subTest(**names):
            try:
                yield
            finally:
                self.tearDown()
                self.setUp()


class StandInSizeTest(Cases):
    """The icon in an XEMBED tray fills the slot the tray gives it."""

    def icon_in_tray(self, height, env=None):
        """Starts a tray of `height` and the program; returns the icon's slot and its pixels, and
        the colour of the tray beside it."""
        Gdk.init([])
        self.start(Trayer(height))
        self.start(Program(env=env))
        icon = wait_for(icon_window, "the icon in the tray")
        # The slot is settled once the icon's window keeps its shape across a redraw.
        x, y, width, height = wait_for(lambda: window_shape(icon), "the icon's slot")
        tray = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "trayer"],
            capture_output=True, text=True).stdout.split(), "the tray's window")[0]
        tx, ty, twidth, theight = window_shape(tray)
        background = screen_pixels(tx + twidth - 2, ty + theight // 2, 1, 1)[0][0]

        def drawn():
            rows = screen_pixels(x, y, width, height)
            return rows if drawn_extent(rows, background) != (0, 0) else None
        rows = wait_for(drawn, "the icon drawn")
        return (width, height), rows, background

    def test_icon_fills_its_slot_at_each_tray_size(self):
        # trayer's slots are two pixels lower than the tray: 16, 22, 24, 30 and 32 pixels.
        for tray_height in (18, 24, 26, 32, 34):
            with self.case(tray_height=tray_height):
                slot, rows, background = self.icon_in_tray(tray_height)
                extent = drawn_extent(rows, background)
                print(f"tray {tray_height}: slot {slot[0]}x{slot[1]}, icon drawn "
                      f"{extent[0]}x{extent[1]}", file=sys.stderr)
                # The tray gives the slot's height; its width follows the icon.
                side = slot[1]
                self.assertEqual(side, tray_height - 2, f"slot {slot}")
                for drawn in extent:
                    self.assertLessEqual(abs(drawn - side), 2, f"slot {slot}, drawn {extent}")
                if side == 16:
                    # At 16 pixels the icon is its own 16 x 16 image, pixel for pixel.
                    width, height, rgba = subprocess.run(
                        [os.environ["CORVANE_PRINT_ICON"]], check=True, capture_output=True,
                        text=True).stdout.split()
                    x0, y0 = (slot[0] - 16) // 2, (slot[1] - 16) // 2
                    shown = [row[x0:x0 + 16] for row in rows[y0:y0 + 16]]
                    self.assertLessEqual(largest_difference(
                        shown, rgba_rows(int(width), int(height), bytes.fromhex(rgba))), 2)

    def test_icon_is_sharp_at_scale_two(self):
        # A slot of 32 pixels and the program at scale 2: the slot is 16 units of two pixels, and
        # the icon its 32 x 32 image, not the 16 x 16 one enlarged.
        slot, rows, _ = self.icon_in_tray(34, env={"GDK_SCALE": "2"})
        self.assertEqual(slot, (32, 32))
        x0, y0 = (slot[0] - 32) // 2, (slot[1] - 32) // 2
        shown = [row[x0:x0 + 32] for row in rows[y0:y0 + 32]]
        # Named, since the tests hide the system's MIME database that guessing needs.
        loader = GdkPixbuf.PixbufLoader.new_with_type("png")
        with open(ICON_32, "rb") as f:
            loader.write(f.read())
        loader.close()
        expected = pixbuf_rows(loader.get_pixbuf())
        self.assertLessEqual(largest_difference(shown, expected), 2)


class MenuAtRegistrationTest(Harness):
    def test_a_host_reading_the_menu_as_the_item_appears_always_gets_it(self):
        # Both cores busy, as at a login where everything starts at once.
        load = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(2)]
        try:
            watcher = self.start(Watcher("read-menu"))
            for run in range(RUNS_UNDER_LOAD):
                program = self.start(Program())
                for kind in ("menu", "menu-at-name"):
                    read = wait_for(lambda: [line for line in watcher.lines(kind)
                                             if line[1] == program.item], f"run {run}: {kind}")
                    self.assertEqual(read[0][2], "ok", f"run {run}: {' '.join(read[0])}")
                    self.assertGreater(int(read[0][3]), 0, f"run {run}: an empty menu")
                self.assertEqual(program.stop(), 0)
                self.started.remove(program)
                wait_for(lambda: APP_ID not in bus_names(), "the program's name released")
        finally:
            for process in load:
                process.kill()
                process.wait()


class PanelComesLaterTest(Cases):
    def test_a_panel_after_the_program_is_one_line_each_way(self):
        cases = [
            # (the panel that comes, how it is started again)
            ("an XEMBED tray", Trayer),
            ("a StatusNotifier host", Watcher),
        ]
        for kind, panel in cases:
            with self.case(panel=kind):
                program = self.start(Program())
                wait_for(program.lines, "the first line")
                self.assertEqual(program.lines(), [WAITING_FOR_TRAY_LINE])
                for restart in range(3):
                    shown = self.start(panel())
                    if panel is Trayer:
                        wait_for(stand_in_visible, f"the icon in the tray ({restart})")
                    else:
                        wait_for(lambda: shown.lines("host-read"), f"the item taken ({restart})")
                        wait_for(lambda: not stand_in_visible(), "the stand-in hidden")
                    wait_for(lambda: len(program.lines()) > 1, "the line about the tray")
                    program.settled()
                    shown.stop()
                    self.started.remove(shown)
                    program.settled()
                self.assertEqual(program.lines(), [WAITING_FOR_TRAY_LINE, TRAY_APPEARED_LINE])


if __name__ == "__main__":
    set_up_machine()
    try:
        unittest.main(verbosity=2)
    finally:
        import shutil
        shutil.rmtree(ROOT, ignore_errors=True)
