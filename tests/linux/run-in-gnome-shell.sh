#!/usr/bin/env bash
# run-in-gnome-shell.sh PROGRAM [ARGS...]: runs a test beside a real GNOME Shell, headless on
# Wayland, with the AppIndicator extension and a test-only extension that opens the shell's Eval
# call; Xwayland is the shell's own. Everything is private to the run: a mount namespace with a
# tmpfs over /run/systemd (the shell then does without logind) and one over /tmp/.X11-unix, a
# "system" bus of its own, a D-Bus session, XDG_RUNTIME_DIR, settings and data folders. The shell
# is stopped by process id.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${CORVANE_GNOME_STAGE:-}" = "" ]; then
    export CORVANE_GNOME_STAGE=namespace
    for prefix in "unshare --mount --propagation private" \
                  "unshare --user --map-root-user --mount --propagation private"; do
        if $prefix true 2>/dev/null; then exec $prefix bash "$0" "$@"; fi
    done
    echo "cannot make a private mount namespace (unshare --mount)"
    exit 1
fi
if [ "$CORVANE_GNOME_STAGE" = namespace ]; then
    mount -t tmpfs tmpfs /run/systemd
    # Xwayland takes the X socket folder only as X servers make it, sticky and writable by all;
    # on a machine where no X server ran yet the shell would make it otherwise. The run gets a
    # folder of its own with that mode (made where the machine has none, as an X server would).
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || [ -d /tmp/.X11-unix ]
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    state=$(mktemp -d)
    dbus-daemon --config-file=/usr/share/dbus-1/session.conf --address="unix:path=$state/system" \
        --nofork --print-address=3 3>"$state/system-address" &
    system_bus=$!
    trap 'kill $system_bus 2>/dev/null || true; wait $system_bus 2>/dev/null || true; rm -rf "$state"' EXIT
    for _ in $(seq 100); do [ -s "$state/system-address" ] && break; sleep 0.05; done
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$state/system"
    export CORVANE_GNOME_STAGE=session CORVANE_GNOME_STATE=$state
    status=0
    dbus-run-session -- bash "$0" "$@" || status=$?
    exit "$status"
fi

state=$CORVANE_GNOME_STATE
export XDG_RUNTIME_DIR=$state/runtime XDG_CONFIG_HOME=$state/config XDG_DATA_HOME=$state/data
export XDG_CACHE_HOME=$state/cache HOME=$state/home
export XDG_DATA_DIRS=/usr/local/share:/usr/share GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY GDK_BACKEND XAUTHORITY
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/gnome-shell/extensions" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$here/gnome_shell/corvane-test@brevant.example" "$XDG_DATA_HOME/gnome-shell/extensions/"
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions \
    "['ubuntu-appindicators@ubuntu.com', 'corvane-test@brevant.example']"
gnome-shell --headless --wayland --virtual-monitor 1280x800 >"$state/shell.log" 2>&1 &
shell=$!
stop_shell() {
    kill "$shell" 2>/dev/null || true
    wait "$shell" 2>/dev/null || true
}
trap stop_shell EXIT
# Ready: the tests' Eval open, the shell's start-up over and the AppIndicator extension enabled (an
# item that registers while the shell is still starting up can be refused by the extension for good).
eval_ready() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "global.context.unsafe_mode && \
            !imports.ui.main.layoutManager._startingUp && \
            imports.ui.main.extensionManager.lookup('ubuntu-appindicators@ubuntu.com')?.state === 1" \
        2>/dev/null | grep -q "true, 'true'"
}
for _ in $(seq 300); do
    eval_ready && break
    kill -0 "$shell" 2>/dev/null || break
    sleep 0.1
done
if ! eval_ready; then
    echo "GNOME Shell did not come up; its output:"
    cat "$state/shell.log"
    exit 1
fi
# Xwayland takes the first free X display, which other servers on the machine may have taken first.
display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$state/shell.log" | head -n1)
wayland=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$state/shell.log" | head -n1)
if [ -z "$display" ] || [ -z "$wayland" ]; then
    echo "GNOME Shell named no X11 or Wayland display; its output:"
    cat "$state/shell.log"
    exit 1
fi
export WAYLAND_DISPLAY=$wayland DISPLAY=$display
status=0
"$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- GNOME Shell's output:"
    tail -n 40 "$state/shell.log"
fi
exit "$status"
