#!/usr/bin/env bash
# wine-session.sh start|stop STATE_DIR
#
# One Wine session per test run: a private Xvfb display, a Wine prefix copied from a template that
# is made once per build folder, and a Wine server kept warm for the whole run (a cold server costs
# about 2 s per process). Everything started here is stopped by process id. Wine's own output goes
# to files: the server keeps the standard error of the command that started it, and a pipe that the
# test runner waits on would never close.
set -euo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)
log="$state/wine.log"
export WINEDEBUG=-all
export DBUS_SESSION_BUS_ADDRESS=disabled:

stop_session() {
    if [ -f "$state/env" ]; then
        # shellcheck disable=SC1091
        . "$state/env"
        wineserver -k >>"$log" 2>&1 || true
        wineserver -w >>"$log" 2>&1 || true
    fi
    for pidfile in "$state/wineserver.pid" "$state/xvfb.pid"; do
        if [ -f "$pidfile" ]; then
            pid=$(cat "$pidfile")
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
            rm -f "$pidfile"
        fi
    done
    rm -f "$state/env"
}

make_template() {
    local template=$1
    rm -rf "$template"
    # Mono and Gecko are not needed and would ask to be downloaded.
    WINEPREFIX=$template WINEDLLOVERRIDES="mscoree=d;mshtml=d" wine wineboot -i >>"$log" 2>&1
    local reg=(env WINEPREFIX="$template" wine reg add)
    # Without a window manager, closing a titled window stalls and maximised windows keep their size.
    "${reg[@]}" 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1
    # A crash must be an exit status, not a debugger waiting for ever.
    "${reg[@]}" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >>"$log" 2>&1
    "${reg[@]}" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 0 /f >>"$log" 2>&1
    "${reg[@]}" 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1
    WINEPREFIX=$template wineserver -w >>"$log" 2>&1
    touch "$template/.ready"
}

case "$cmd" in
start)
    stop_session
    : >"$log"
    rm -f "$state/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac >"$state/xvfb.log" 2>&1 3>"$state/display" &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
    [ -s "$state/display" ] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$state/display")"
    template="$state/template"
    [ -f "$template/.ready" ] || make_template "$template"
    rm -rf "$state/prefix"
    cp -a "$template" "$state/prefix"
    export WINEPREFIX="$state/prefix"
    wineserver -f -p >>"$log" 2>&1 &
    echo $! >"$state/wineserver.pid"
    wine cmd /c exit >>"$log" 2>&1 || true
    printf 'export WINEPREFIX=%q\nexport DISPLAY=%q\n' "$WINEPREFIX" "$DISPLAY" >"$state/env"
    echo "Wine session ready: prefix $WINEPREFIX, display $DISPLAY"
    ;;
stop)
    stop_session
    echo "Wine session stopped"
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
