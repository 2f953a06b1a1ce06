#!/usr/bin/env bash
# Runs every benchmark of both builds (the Windows ones under Wine). Figures only.
set -uo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all DBUS_SESSION_BUS_ADDRESS=disabled:

run_linux() { [ -x "build/linux/bin/$1" ] && { echo "== linux: $1"; "build/linux/bin/$1"; }; }
run_windows() {
    [ -f "build/windows/bin/$1.exe" ] && { echo "== windows (Wine): $1"; wine "build/windows/bin/$1.exe" 2>/dev/null; }
}

for bench in asset_lookup_bench; do
    run_linux "$bench"
    run_windows "$bench"
done
exit 0
