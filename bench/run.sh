#!/usr/bin/env bash
# Runs the benchmarks on the built programs (make bench builds first). Each prints its figures and
# the ratio to its reference; none asserts anything.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=build/windows
session="$windows/bench-session"

# Windows programs run under Wine in a session of their own (display, prefix, warm server).
bash cmake/wine-session.sh start "$session" >/dev/null
trap 'bash cmake/wine-session.sh stop "$session" >/dev/null' EXIT
wine_run() { CORVANE_WINE_STATE="$session" bash cmake/wine-run.sh "$@"; }

echo "== tray program start-up (Windows, under Wine)"
wine_run "$windows/bin/shell_bench.exe" "$windows/bin/brevant-portal-tray.exe" CorvaneTrayWindow \
    "$windows/bin/minimal_tray.exe" MinimalTrayWindow "${SHELL_BENCH_RUNS:-20}"
