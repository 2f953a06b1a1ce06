#!/usr/bin/env bash
# Runs the Windows program under Wine; on a private Xvfb display when no display is set.
set -euo pipefail
program=${1:?program}
export WINEDEBUG=-all DBUS_SESSION_BUS_ADDRESS=disabled:
export WINEPREFIX=${WINEPREFIX:-$PWD/build/run-prefix}
if [ ! -d "$WINEPREFIX" ]; then
    echo "run: creating Wine prefix $WINEPREFIX"
    WINEDLLOVERRIDES="mscoree=d;mshtml=d" wine wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no display set; running on a private Xvfb display (no window will be seen)"
    exec xvfb-run -a wine "$program"
fi
exec wine "$program"
