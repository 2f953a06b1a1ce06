"""The link between the program and its card process, tried as a broken or subverted card would
use it: a stand-in card program (in a private mount namespace, at the path where the program looks
for its card program) that asks to open what a page may not, floods the program with page calls
and reads nothing, writes without end on its standard error, speaks another link version or never
greets; and the real card with the program stopped. Run by run-in-xvfb.sh (private display and D-Bus session).
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from card_session import (BIN, CARD_PROGRAM, Session, descendants, gone, mount_namespace_prefix,
                          run, wait_for)

SHOW_CARD = "Show contact card"
MIB = 1024 * 1024

STAND_IN = r'''#!/usr/bin/python3
"""A stand-in card program: it speaks the link as a broken or subverted card would."""
import json, os, socket, sys, time

mode = os.environ["CORVANE_STAND_IN"]
link = socket.socket(fileno=3)


def line(message):
    return (json.dumps(message) + "\n").encode()


def call(number):
    return line({"kind": "message", "call": number, "url": "corvane-app://card/index.html",
                 "text": json.dumps({"id": number, "cmd": "get_contact_info"})})


# A hung card (or something else at the card's place) never greets.
if mode != "silent":
    link.sendall(line({"kind": "hello", "version": 2 if mode == "version" else 1}))
if mode == "open":
    for url in json.loads(os.environ["CORVANE_STAND_IN_URLS"]):
        link.sendall(line({"kind": "open", "url": url}))
    # What no card should send: one line for all of it.
    link.sendall(line({"kind": "launch", "program": "/bin/sh"}) + b"not json\n" +
                 b'{"kind": "open", "url": "' + b"a" * (5 * 1024 * 1024) + b'"}\n' +
                 line({"kind": "message", "call": "x"}) +
                 line({"kind": "open", "url": "https://www.brevant.example/after"}))
elif mode == "flood":
    # Page calls as fast as the socket takes them; the replies are never read.
    link.setblocking(False)
    number, pending = 0, b""
    while True:
        if not pending:
            number += 1
            pending = call(number)
        try:
            pending = pending[link.send(pending):]
        except BlockingIOError:
            time.sleep(0.002)
        except OSError:
            break
elif mode == "stall":
    # Calls whose replies are more than the socket holds and less than the program lets wait.
    link.sendall(b"".join(call(n) for n in range(1, 1501)))
elif mode == "stderr":
    chunk = b"x" * 65536
    for _ in range(50 * 1024 * 1024 // len(chunk)):
        os.write(2, chunk)
    sys.exit(3)
while True:
    time.sleep(60)
'''

RECORD_LAUNCH = """#!/bin/sh
echo launched >> "%s"
"""


def failure_lines(session):
    return [line for line in session.stderr().splitlines() if "contact window failed: " in line]


def refused_lines(session):
    return [line for line in session.stderr().splitlines()
            if line.startswith("card request refused: ")]


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (field, pid))


class StandInCard(unittest.TestCase):
    """The program decides, whatever its card process says, and never waits for it."""

    def setUp(self):
        self.prefix = mount_namespace_prefix()
        if self.prefix is None:
            self.skipTest("no private mount namespace (unshare --mount) can be made here")
        self.fakes = tempfile.mkdtemp(prefix="corvane-stand-in-")
        self.launched = os.path.join(self.fakes, "launched.txt")
        stand_in = os.path.join(self.fakes, "card")
        self.wrapper = os.path.join(self.fakes, "in-namespace")
        for path, text in ((stand_in, STAND_IN),
                           (os.path.join(self.fakes, "chromium"), RECORD_LAUNCH % self.launched),
                           (self.wrapper, "#!/bin/sh\nset -e\n"
                                          "mount --bind %s %s\n"
                                          "mount --bind %s/chromium /usr/bin/chromium\n"
                                          "mount -t tmpfs tmpfs /opt\n"
                                          'exec "$@"\n' % (stand_in,
                                                           os.path.join(BIN, CARD_PROGRAM),
                                                           self.fakes))):
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.session = None

    def tearDown(self):
        if self.session is not None:
            self.session.close()
        shutil.rmtree(self.fakes, ignore_errors=True)

    def start(self, mode, extra_env=None, handled=()):
        env = {"CORVANE_STAND_IN": mode}
        env.update(extra_env or {})
        self.session = Session(env, prefix=self.prefix + [self.wrapper], handled=handled)
        return self.session

    def stand_ins(self):
        found = []
        for pid in descendants(self.session.process.pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    arguments = f.read().split(b"\0")
            except OSError:
                continue
            if len(arguments) > 1 and arguments[1].endswith(CARD_PROGRAM.encode()) and \
                    not gone(pid):
                found.append(pid)
        return found

    def launches(self):
        if not os.path.exists(self.launched):
            return 0
        with open(self.launched) as f:
            return len(f.read().splitlines())

    def click_tray(self):
        """A left click on the tray: the seconds until the ticket list opened (the fake
        browser started)."""
        before = self.launches()
        clicked = time.monotonic()
        self.session.activate()
        wait_for("the ticket list", lambda: self.launches() > before, 20)
        return time.monotonic() - clicked

    def assert_card_failed(self, expect):
        """One failure line, the fallback box, no card process left, the tray answering."""
        session = self.session
        line = wait_for("the failure line", lambda: failure_lines(session), 60)[0]
        self.assertIn(expect, line)
        self.assertIsNone(session.process.poll(), "the program runs on")
        wait_for("the card process gone", lambda: not self.stand_ins(), 10)
        box = session.card_window()  # the fallback box carries the card's title
        self.click_tray()
        run("xdotool", "windowfocus", "--sync", str(box))
        run("xdotool", "key", "Return")
        wait_for("the box gone", lambda: not session.card_windows(), 10)
        self.assertEqual(len(failure_lines(session)), 1, session.stderr())
        return line

    def test_addresses_the_card_asks_for_pass_the_page_rule(self):
        refused = ["file:///etc/passwd", "javascript:alert(1)", "smb://fileserver/share",
                   "corvane-unknown:thing"]
        allowed = "https://www.brevant.example/opened"
        # The recording handler takes those types too: a refused address never reaches it.
        session = self.start("open", {"CORVANE_STAND_IN_URLS": json.dumps(refused + [allowed])},
                             handled=["x-scheme-handler/file", "x-scheme-handler/javascript",
                                      "x-scheme-handler/smb", "x-scheme-handler/corvane-unknown",
                                      "text/plain"])
        session.click_menu(SHOW_CARD)
        after = "https://www.brevant.example/after"
        wait_for("the addresses opened", lambda: after in session.opened_urls(), 30)
        self.assertEqual(session.opened_urls(), [allowed, after])
        lines = refused_lines(session)
        for url in refused:
            self.assertEqual(len([line for line in lines if ("open %s: " % url) in line]), 1,
                             (url, lines))
        # The unknown kind, the text that is no JSON, the oversized line and the malformed call:
        # dropped, with one line for all of them.
        others = [line for line in lines if not line.startswith("card request refused: open ")]
        self.assertEqual(len(others), 1, lines)
        self.assertEqual(failure_lines(session), [])
        self.assertEqual(len(self.stand_ins()), 1, "the card goes on")

    def flood_and_click(self, mode, expect):
        session = self.start(mode)
        rss_before = memory_kib(session.process.pid, "VmRSS")
        session.click_menu(SHOW_CARD)
        wait_for("the stand-in", self.stand_ins, 20)
        latencies = []
        while not failure_lines(session):
            latencies.append(self.click_tray())
        peak = memory_kib(session.process.pid, "VmHWM")
        self.assert_card_failed(expect)
        latencies.append(self.click_tray())
        print("\n%s: tray clicks until the card was ended: %d, slowest %.3f s, median %.3f s; "
              "resident memory %d KiB before, peak %d KiB (+%d KiB)"
              % (mode, len(latencies), max(latencies), sorted(latencies)[len(latencies) // 2],
                 rss_before, peak, peak - rss_before))
        self.assertLess(peak - rss_before, 16 * 1024)

    def test_a_card_that_floods_and_reads_nothing_is_ended_as_failed(self):
        self.flood_and_click("flood", "the card process did not read what the program sent it")

    def test_a_card_that_stops_reading_is_ended_as_failed(self):
        self.flood_and_click("stall", "the card process stopped reading from the program")

    def test_standard_error_without_a_line_end_costs_bounded_memory(self):
        session = self.start("stderr")
        rss_before = memory_kib(session.process.pid, "VmRSS")
        session.click_menu(SHOW_CARD)
        line = self.assert_card_failed("the card process ended with status 3: ")
        peak = memory_kib(session.process.pid, "VmHWM")
        print("\n50 MB of standard error: resident memory %d KiB before, peak %d KiB (+%d KiB)"
              % (rss_before, peak, peak - rss_before))
        self.assertTrue(line.endswith("status 3: " + "x" * 300), line[-400:])
        self.assertLess(peak - rss_before, 16 * 1024)

    def test_a_card_program_of_another_link_version_is_refused(self):
        session = self.start("version")
        session.click_menu(SHOW_CARD)
        line = self.assert_card_failed(
            "contact window failed: the card program speaks link version 2, this program 1")
        self.assertIn("start the program again", line)

    def test_a_card_program_that_never_greets_is_ended_as_failed(self):
        session = self.start("silent")
        session.click_menu(SHOW_CARD)
        self.assert_card_failed(
            "contact window failed: the card program did not answer within 15 seconds")


class ProgramStalled(unittest.TestCase):
    def test_the_card_closes_itself_when_the_program_stops_reading(self):
        session = Session()
        try:
            session.click_menu(SHOW_CARD)
            session.wait_hydrated()
            card = session.card_process()
            os.kill(session.process.pid, signal.SIGSTOP)
            try:
                # Page calls the stopped program cannot take: more than the socket holds.
                session.run_js("for (let i = 0; i < 20; i++) window.nativeBridge.invoke("
                               "'copy_text', {text: 'x'.repeat(100000)}).catch(() => {});"
                               " return true;")
                wait_for("the card process gone", lambda: gone(card), 60)
            finally:
                os.kill(session.process.pid, signal.SIGCONT)
            line = wait_for("the failure line", lambda: failure_lines(session), 30)[0]
            self.assertIn("the card process ended with status 1: card: the program stopped "
                          "reading from the card", line)
            self.assertIsNone(session.process.poll(), "the program runs on")
        finally:
            session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
