#!/usr/bin/env bash
# Runs a Windows program under Wine; inside a test run it joins the run's Wine session (prefix,
# display, warm server) that wine-session.sh started.
export WINEDEBUG=-all
export DBUS_SESSION_BUS_ADDRESS=disabled:
if [ -n "${CORVANE_WINE_STATE:-}" ] && [ -f "${CORVANE_WINE_STATE}/env" ]; then
    # shellcheck disable=SC1091
    . "${CORVANE_WINE_STATE}/env"
fi
exec wine "$@"
