#!/usr/bin/env bash
# Runs the Windows program under Wine; on a private Xvfb display when no display is set. The prefix
# is made on the same display the program then runs on: Wine's desktop process, started with the
# prefix, must be able to reach the display, or no window of the program can be created.
set -euo pipefail
program=${1:?program}
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no display set; running on a private Xvfb display (no window will be seen)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
export WINEDEBUG=-all DBUS_SESSION_BUS_ADDRESS=disabled:
export WINEPREFIX=${WINEPREFIX:-$PWD/build/run-prefix}
if [ ! -f "$WINEPREFIX/.ready" ]; then
    echo "run: creating Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    WINEDLLOVERRIDES="mscoree=d;mshtml=d" wine wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    touch "$WINEPREFIX/.ready"
fi
echo "run: starting $(basename "$program"); choose Quit in its tray menu to end it"
exec wine "$program"
