"""The Linux contact card against a bare WebKitGTK window of our own that loads the same page files
from disk: time to the page ready, and the memory of the process with its WebKit helpers. Prints
figures and ratios; asserts nothing. Runs on a private display and D-Bus session (run-in-xvfb.sh).

Card: from the menu choice (a dbusmenu click on the tray icon) to the page's get_contact_info call
(hydration) and to the page's load finished, seen by the test probe inside the program.
Bare window: from its process start to its page's load finished.
Memory: resident (RSS) and proportional (PSS) sizes summed over the process and its descendants
(the WebKit web and network processes, the sandbox's helpers), one second after the page is ready.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "linux", "card"))
from card_session import BIN, Session, descendants, spin, wait_for  # noqa: E402

ROUNDS = int(os.environ.get("CORVANE_BENCH_ROUNDS", "3"))
PAGE_FOLDER = os.path.join(os.path.dirname(__file__), "..", "src")


def memory_kib(pid):
    rss = pss = 0
    for member in descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def card_round():
    session = Session()
    try:
        spin(0.5)
        tray_only = memory_kib(session.process.pid)
        clicked = time.monotonic_ns() // 1000
        session.click_menu("Show contact card")
        hydrated = session.wait_hydrated()
        loaded = wait_for("load finished", lambda: next(
            (int(e.split()[0]) for e in session.events() if " load-finished " in e), None))
        spin(1.0)
        return (hydrated - clicked) / 1000, (loaded - clicked) / 1000, memory_kib(
            session.process.pid), tray_only
    finally:
        session.close()


def bare_round():
    started = time.monotonic_ns() // 1000
    process = subprocess.Popen([os.path.join(BIN, "bare_webkit_window"), PAGE_FOLDER],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = process.stdout.readline().split()
        loaded = int(line[1])
        spin(1.0)
        return (loaded - started) / 1000, memory_kib(process.pid)
    finally:
        process.kill()
        process.wait()


def main():
    card, bare = [], []
    for _ in range(ROUNDS):
        bare.append(bare_round())
        card.append(card_round())
    med = statistics.median
    card_hydrated = med(c[0] for c in card)
    card_loaded = med(c[1] for c in card)
    card_rss = med(c[2][0] for c in card)
    card_pss = med(c[2][1] for c in card)
    tray_rss = med(c[3][0] for c in card)
    bare_loaded = med(b[0] for b in bare)
    bare_rss = med(b[1][0] for b in bare)
    bare_pss = med(b[1][1] for b in bare)
    print("rounds: %d (medians)" % ROUNDS)
    print("card: menu choice -> page hydrated   %7.1f ms" % card_hydrated)
    print("card: menu choice -> load finished   %7.1f ms" % card_loaded)
    print("bare: process start -> load finished %7.1f ms" % bare_loaded)
    print("ratio hydrated / bare                %7.2f  (goal <= 1.10)" % (card_hydrated / bare_loaded))
    print("ratio load finished / bare           %7.2f" % (card_loaded / bare_loaded))
    print("program, tray only: RSS %d KiB" % tray_rss)
    print("card open: RSS %d KiB, PSS %d KiB (process tree)" % (card_rss, card_pss))
    print("bare window: RSS %d KiB, PSS %d KiB (process tree)" % (bare_rss, bare_pss))
    print("ratio RSS card / bare                %7.2f  (goal <= 1.10)" % (card_rss / bare_rss))
    print("ratio PSS card / bare                %7.2f" % (card_pss / bare_pss))


if __name__ == "__main__":
    main()
