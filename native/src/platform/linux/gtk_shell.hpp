/*
 * Declares the Linux implementation of the Shell interface, built on GLib, GIO and GTK. The
 * register_* overrides take an identifier, handlers and a setup hook, which have matching members
 * here; the private Plugin list records which of the two optional features, single instance and
 * login start, were asked for. The tray, the windows, the single-instance guard and the session
 * bus connection are held as members. The main loop pointer and the optional exit status are
 * shared between run and request_exit.
 */
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/tray_host.hpp"
#include "platform/linux/window_registry.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The application shell on a Linux desktop: GLib's main loop on the main thread, the tray icon as
// a StatusNotifierItem, single instance through GApplication, the XDG autostart entry, GTK
// message boxes, GIO's URL opener and the program's windows (made by `make_window`).
class GtkShell final : public Shell {
  public:
    explicit GtkShell(WebWindowMaker make_window);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void register_single_instance(std::string identifier, SecondInstanceHandler handler) override;
    void register_login_start() override;
    void register_commands(CommandHandler handler) override;
    void register_setup(SetupHook hook) override;
    Result<BuildOutcome> build(const AppContext& context) override;
    Result<int> run() override;
    void request_exit(int status) override;
    const RgbaImage* default_window_icon() const override;
    Result<MenuEntry> create_menu_entry(MenuEntry entry) override;
    Status create_tray_icon(TrayIcon icon) override;
    Status enable_login_start() override;
    Status create_window(const WindowSettings& settings) override;
    std::optional<WindowRef> find_webview_window(std::string_view label) override;
    Status show_window(const WindowRef& window) override;
    Status unminimize_window(const WindowRef& window) override;
    Status focus_window(const WindowRef& window) override;
    Status close_window(const WindowRef& window) override;
    void show_message_box(const MessageBox& box) override;
    Status open_url(std::string_view url) override;

  private:
    // The two optional features a caller can ask for; plugins_ lists those that were registered.
    enum class Plugin { single_instance, login_start };

    void prepare_login_entry();
    void clean_up();
    static void hand_over_clipboard();

    std::vector<Plugin> plugins_;
    std::string identifier_;
    SecondInstanceHandler second_instance_;
    CommandHandler commands_;
    SetupHook setup_;
    AppContext context_;

    SingleInstanceGuard guard_;
    struct LoginEntry {
        std::string path;
        std::string name;
        std::string program;
    };
    // Holds an error until prepare_login_entry fills it in, so any use before then reports "not
    // prepared" instead of acting on empty strings.
    Result<LoginEntry> login_entry_{Error{"the login entry was not prepared"}};
    GObjectPtr<GDBusConnection> bus_;
    TrayHost tray_;
    WindowRegistry windows_;
    GMainLoop* loop_ = nullptr;
    // Empty until an exit status has been set.
    std::optional<int> exit_status_;
    // Two GLib source ids; 0 stands for "no source", since GLib never hands out id 0.
    guint signal_sources_[2] = {0, 0};
};

}  // namespace corvane::shell::gtk
