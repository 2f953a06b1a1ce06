#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/card_webview.hpp"
#include "platform/win32/login_start.hpp"
#include "platform/win32/single_instance.hpp"
#include "platform/win32/system_seams.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/window_registry.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// The application shell on Win32: a message loop on the main thread, the tray icon, the
// single-instance guard, the login entry, message boxes, the URL opener and the program's windows.
class Win32Shell final : public Shell {
  public:
    // `make_webview` puts the web view into the program's webview windows; `tray` says how the
    // tray icon reaches the notification area.
    // `seams` replaces a few system calls in test variants of the program.
    explicit Win32Shell(CardWebViewFactory make_webview, TrayOptions tray = {},
                        SystemSeams seams = {});
    ~Win32Shell() override;
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;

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

    // Whether programs are started through the desktop's shell, at the user's normal level.
    bool runs_above_desktop() const;

    // The page command handler, for the webview transport.
    const CommandHandler& command_handler() const { return commands_; }

  private:
    enum class Plugin { single_instance, login_start };

    void prepare_login_entry();
    // Windows asked the program to end (logoff, shutdown, an installer): it ends now, as Quit
    // ends it, with a line that says why.
    [[noreturn]] void end_at_request(const std::string& reason);
    void clean_up();

    std::vector<Plugin> plugins_;
    std::string identifier_;
    SecondInstanceHandler second_instance_;
    CommandHandler commands_;
    CardWebViewFactory make_webview_;
    SetupHook setup_;
    AppContext context_;

    SystemSeams seams_;
    SingleInstanceGuard guard_;
    Result<LoginEntry> login_entry_{Error{"the login entry was not prepared"}};
    TrayHost tray_;
    // Why the tray icon could not be added before the taskbar wait ran out: a start-up failure.
    std::optional<std::string> tray_failure_;
    WindowRegistry windows_;
    DWORD loop_thread_ = 0;
    bool exit_requested_ = false;
};

}  // namespace corvane::shell::win32
