#!/usr/bin/python3
"""The Linux tray program beside a minimal GTK StatusNotifierItem tray, on a private Xvfb display
and session bus with our StatusNotifier watcher: resident memory once the item is registered, the
time from process start to the item registered, and CPU time and wake-ups (context switches of all
threads) over an idle period. Prints figures and ratios; asserts nothing.

usage: tray_linux_bench.py PROGRAM MINIMAL WATCHER   (CORVANE_BENCH_IDLE: idle seconds, default 20;
CORVANE_BENCH_RUNS: starts per program, default 5)
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

program, minimal, watcher_script = sys.argv[1:4]
IDLE = float(os.environ.get("CORVANE_BENCH_IDLE", "20"))
RUNS = int(os.environ.get("CORVANE_BENCH_RUNS", "5"))
root = tempfile.mkdtemp(prefix="tray-bench-")
os.environ.update({"XDG_CONFIG_HOME": os.path.join(root, "config"), "HOME": root})

log = os.path.join(root, "watcher.log")
watcher = subprocess.Popen([sys.executable, watcher_script, log], stdout=subprocess.PIPE,
                           text=True)
assert watcher.stdout.readline().strip() == "ready"


def registered_at(pid, timeout=20):
    name = f"org.kde.StatusNotifierItem-{pid}-1"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log) as f:
                for line in f:
                    parts = line.split()
                    if parts[1] == name:
                        return float(parts[3])
        time.sleep(0.005)
    raise RuntimeError(f"{name} never registered")


def status_field(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    """Context switches so far, by thread."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts[task] = sum(int(line.split()[1]) for line in f if line.startswith(
                    ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except FileNotFoundError:
            pass
    return counts


def woken_between(before, after):
    """Wake-ups of the threads alive at the end, and how many threads ended meanwhile (a thread
    that ends was woken at least once to do so)."""
    woken = sum(count - before.get(task, 0) for task, count in after.items())
    ended = len(set(before) - set(after))
    return woken + ended, ended


def measure(path, env, idle):
    start = time.monotonic()
    process = subprocess.Popen([path], env={**os.environ, **env}, stderr=subprocess.DEVNULL)
    to_item = registered_at(process.pid) - start
    time.sleep(1.0)  # let start-up's last work settle
    rss = status_field(process.pid, "VmRSS")
    idle_figures = None
    if idle:
        cpu, woken = cpu_seconds(process.pid), switches(process.pid)
        time.sleep(IDLE)
        idle_figures = (cpu_seconds(process.pid) - cpu, woken_between(woken, switches(process.pid)))
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=20)
    return to_item, rss, idle_figures


candidates = [("tray program", program, {}),
              ("minimal GTK SNI tray", minimal, {}),
              ("minimal, GDK_GL=disable", minimal, {"GDK_GL": "disable"})]
results = {}
for label, path, env in candidates:
    runs = [measure(path, env, idle=(i == 0)) for i in range(RUNS)]
    results[label] = {
        "to_item": statistics.median(r[0] for r in runs) * 1000,
        "rss": statistics.median(r[1] for r in runs) / 1024,
        "idle": runs[0][2],
    }

print(f"{RUNS} starts each on Xvfb with a private session bus; idle period {IDLE:.0f} s "
      "(one start each)")
print(f"{'':28}{'to item (ms)':>14}{'RSS (MiB)':>12}{'idle CPU (ms)':>15}{'CPU ticks':>11}"
      f"{'wake-ups':>10}{'threads ended':>15}")
for label, figures in results.items():
    cpu, (woken, ended) = figures["idle"]
    ticks = round(cpu * os.sysconf("SC_CLK_TCK"))
    print(f"{label:28}{figures['to_item']:14.0f}{figures['rss']:12.1f}{cpu * 1000:15.0f}"
          f"{ticks:11d}{woken:10d}{ended:15d}")
ours = results["tray program"]
for label in ("minimal GTK SNI tray", "minimal, GDK_GL=disable"):
    reference = results[label]
    print(f"ratio to the {label}: RSS {ours['rss'] / reference['rss']:.2f}x (goal <= 1.2x), "
          f"time to item {ours['to_item'] / reference['to_item']:.2f}x")
watcher.terminate()
watcher.wait()
