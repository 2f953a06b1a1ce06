#!/usr/bin/env bash
# run-in-xvfb.sh PROGRAM [ARGS...]: runs a GUI test on a private Xvfb display of its own and a
# private D-Bus session, and stops the display by process id afterwards.
set -euo pipefail
state=$(mktemp -d)
# -noreset: by default the server resets whenever its last client leaves, and refuses connections
# for that moment; a test that starts a client just as the previous one ended (a tray between two
# programs) would then meet "cannot open display".
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$state/xvfb.log" 2>&1 3>"$state/display" &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
[ -s "$state/display" ] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$state/display")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
