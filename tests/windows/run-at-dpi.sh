#!/usr/bin/env bash
# run-at-dpi.sh DPI... -- PROGRAM [ARGS...]
#
# Runs a Windows test program under Wine at each display scale given (96 is 100 %), in a prefix of
# its own copied from the session's template: the scale is a setting of the prefix, read by every
# process as it starts, and the other tests of the run share the session's prefix at 96. The copy
# gets a Wine server and an Xvfb display of its own, large enough for a 600 x 800 window at 200 %
# (Windows keeps a window within the screen); both are stopped by process id at the end.
set -euo pipefail
dpis=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do dpis+=("$1"); shift; done
shift
state=${CORVANE_WINE_STATE:?run inside the Wine test session}
# shellcheck disable=SC1091
. "$state/env"
export WINEDEBUG=-all
export DBUS_SESSION_BUS_ADDRESS=disabled:
work=$(mktemp -d "$state/dpi.XXXXXX")
export WINEPREFIX="$work/prefix"
log="$work/wine.log"
xvfb_pid=
cleanup() {
    wineserver -k >>"$log" 2>&1 || true
    wineserver -w >>"$log" 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 2560x1800x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 3>"$work/display" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
cp -a "$state/template" "$WINEPREFIX"
# One server for the whole run: a server that lingers after a program and then goes away can take
# the next start down with it (a setting written, and its start reported as failed).
wineserver -p >>"$log" 2>&1
status=0
for dpi in "${dpis[@]}"; do
    if ! wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$log" 2>&1; then
        echo "cannot set the display scale to $dpi DPI"
        cat "$log"
        exit 1
    fi
    echo "--- at $dpi DPI"
    CORVANE_TEST_DPI=$dpi wine "$@" || status=1
done
exit "$status"
