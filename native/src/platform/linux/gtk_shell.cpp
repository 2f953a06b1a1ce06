#include "platform/linux/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "core/configuration.hpp"
#include "platform/linux/files.hpp"
#include "platform/linux/launch_environment.hpp"
#include "platform/linux/login_start.hpp"
#include "platform/linux/message_box.hpp"
#include "platform/linux/url_opener.hpp"
#include "shell/menu_rules.hpp"

namespace corvane::shell::gtk {
namespace {

gboolean on_termination(gpointer shell) noexcept {
    // Logging out ends the session's programs with SIGTERM: leave as after Quit, tray icon removed.
    static_cast<GtkShell*>(shell)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

// A Wayland compositor gives the clipboard only to a client with keyboard focus, which a tray
// menu's click over D-Bus never gives, and lets no client keep a window above or place it. Under
// Xwayland the program is an X11 client, for which both work, and its clipboard is bridged. A
// GDK_BACKEND the user set still decides; without an X server GTK takes Wayland.
void prefer_x11() {
    gdk_set_allowed_backends("x11,*");
}

// Seen in tests on a busy machine: a start that meets the program's previous instance on its way
// out can be refused by the X server for a moment. A few tries, a tenth of a second apart.
bool open_display() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) g_usleep(100 * 1000);
        if (gtk_init_check(nullptr, nullptr)) return true;
    }
    return false;
}

}  // namespace

GtkShell::GtkShell(WebWindowMaker make_window)
    : windows_(std::move(make_window), [this] { request_exit(0); }) {}

GtkShell::~GtkShell() {
    clean_up();
    for (const guint source : signal_sources_) {
        if (source != 0) g_source_remove(source);
    }
    if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void GtkShell::register_single_instance(std::string identifier, SecondInstanceHandler handler) {
    identifier_ = std::move(identifier);
    second_instance_ = std::move(handler);
    plugins_.push_back(Plugin::single_instance);
}

void GtkShell::register_login_start() {
    plugins_.push_back(Plugin::login_start);
}

void GtkShell::register_commands(CommandHandler handler) {
    commands_ = std::move(handler);
}

void GtkShell::register_setup(SetupHook hook) {
    setup_ = std::move(hook);
}

Result<BuildOutcome> GtkShell::build(const AppContext& context) {
    // What the program starts gets the user's environment, without the settings below.
    keep_user_environment();
    // Software rendering keeps a GL context that a tray process never draws with; without it the
    // process needs about half the memory. The card's web view renders on its own. Set before any
    // thread exists, as the environment must be.
    g_setenv("GDK_GL", "disable", FALSE);
    context_ = context;
    for (const Plugin plugin : plugins_) {
        switch (plugin) {
            case Plugin::single_instance: {
                auto claimed = guard_.claim(identifier_, second_instance_, process_arguments());
                if (!claimed) return claimed;
                if (claimed.value() == BuildOutcome::handed_over) return BuildOutcome::handed_over;
                break;
            }
            case Plugin::login_start:
                prepare_login_entry();
                break;
        }
    }
    prefer_x11();
    if (!open_display()) return Error{"cannot open the display"};
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    loop_ = g_main_loop_new(nullptr, FALSE);
    signal_sources_[0] = g_unix_signal_add(SIGTERM, &on_termination, this);
    signal_sources_[1] = g_unix_signal_add(SIGINT, &on_termination, this);
    return BuildOutcome::ready;
}

void GtkShell::prepare_login_entry() {
    if (context_.package == nullptr) {
        login_entry_ = Error{"the package has no name"};
        return;
    }
    auto program = running_program_path();
    if (!program) {
        login_entry_ = Error{"the program path cannot be read: " + program.error()};
        return;
    }
    login_entry_ = LoginEntry{autostart_file_path(APP_IDENTIFIER),
                              std::string(context_.package->name), std::move(program).value()};
}

Result<int> GtkShell::run() {
    if (setup_) {
        if (const Status ready = setup_(); !ready) {
            clean_up();
            return Error{ready.error()};
        }
    }
    // The desktop entry asks the launcher for a focus token, which a later start hands over for
    // the window it opens. This start opens none: the launcher's start-up feedback ends here.
    gdk_notify_startup_complete();
    if (!exit_status_) g_main_loop_run(loop_);
    guard_.step_down();
    clean_up();
    hand_over_clipboard();
    return exit_status_.value_or(0);
}

void GtkShell::request_exit(int status) {
    if (!exit_status_) exit_status_ = status;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    // A modal box runs a loop of its own, inside the handler that showed it.
    close_message_boxes();
}

// What the program copied would go with it on X11: a clipboard manager, where the desktop runs
// one, takes it over now (GTK waits for it a few seconds at most, and not at all without one).
void GtkShell::hand_over_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    gtk_clipboard_store(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
}

void GtkShell::clean_up() {
    tray_.remove();
    windows_.destroy_all();
}

const RgbaImage* GtkShell::default_window_icon() const {
    return context_.default_icon;
}

Result<MenuEntry> GtkShell::create_menu_entry(MenuEntry entry) {
    return check_menu_entry(std::move(entry));
}

Status GtkShell::create_tray_icon(TrayIcon icon) {
    return tray_.create(std::move(icon), bus_.get(), std::string(APP_IDENTIFIER));
}

Status GtkShell::enable_login_start() {
    if (!login_entry_) return Error{login_entry_.error()};
    const auto& entry = login_entry_.value();
    return write_autostart_file(entry.path, entry.name, entry.program);
}

Status GtkShell::create_window(const WindowSettings& settings) {
    WebWindowHooks hooks;
    hooks.commands = [this](const CommandCall& call) -> std::optional<CommandAnswer> {
        if (!commands_) return std::nullopt;
        return commands_(call);
    };
    hooks.open_url = [this](std::string_view url) { (void)open_url(url); };
    hooks.icon = context_.default_icon;
    return windows_.create(settings, std::move(hooks));
}

std::optional<WindowRef> GtkShell::find_webview_window(std::string_view label) {
    return windows_.find(label);
}

Status GtkShell::show_window(const WindowRef& window) {
    return windows_.show(window);
}

Status GtkShell::unminimize_window(const WindowRef& window) {
    return windows_.unminimize(window);
}

Status GtkShell::focus_window(const WindowRef& window) {
    return windows_.focus(window);
}

Status GtkShell::close_window(const WindowRef& window) {
    return windows_.close(window);
}

void GtkShell::show_message_box(const MessageBox& box) {
    gtk::show_message_box(box);
}

Status GtkShell::open_url(std::string_view url) {
    return gtk::open_url(url);
}

}  // namespace corvane::shell::gtk
