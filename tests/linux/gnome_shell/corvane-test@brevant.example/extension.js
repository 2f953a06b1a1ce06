/* Tests only: lets the tray program's tests ask the shell through org.gnome.Shell.Eval. */
class Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
