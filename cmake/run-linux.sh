#!/usr/bin/env bash
# Runs the Linux program. On a desktop (DISPLAY set) it runs there, with the session's own bus and
# panel. Without a display it runs on a private Xvfb display and a private D-Bus session, with the
# tests' StatusNotifier watcher standing in for a panel; Ctrl+C ends it as Quit would.
set -euo pipefail
program=${1:?program}
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${DISPLAY:-}" ] && [ -z "${CORVANE_RUN_PRIVATE:-}" ]; then
    echo "run: starting $(basename "$program"); choose Quit in its tray menu to end it"
    exec "$program"
fi
if [ -z "${CORVANE_RUN_PRIVATE:-}" ]; then
    echo "run: no display set; running on a private Xvfb display and session bus (nothing will be seen)"
    export CORVANE_RUN_PRIVATE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$0" "$@"
fi
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
coproc watcher { exec /usr/bin/python3 "$here/../tests/linux/sni_watcher.py"; }
trap 'kill "$watcher_PID" 2>/dev/null || true' EXIT
read -r ready <&"${watcher[0]}"
[ "$ready" = ready ] || { echo "run: the tray host did not start"; exit 1; }
echo "run: tray host ready; starting $(basename "$program"); Ctrl+C ends it"
status=0
"$program" || status=$?
echo "run: the program ended with status $status"
exit "$status"
