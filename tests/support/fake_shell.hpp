#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace corvane::shell {

// A shell for unit tests: it records what the program asks of it, in order, and fails on demand.
class FakeShell final : public Shell {
  public:
    // Every request as one readable line, in order ("register_login_start", "create_menu_entry
    // item new_ticket", "show_window about", ...).
    std::vector<std::string> calls;

    // Failure knobs.
    std::optional<std::string> build_error;
    bool hand_over = false;  // build() finds a running instance
    std::optional<std::string> login_start_error;
    int fail_menu_entry_at = -1;  // zero-based index of create_menu_entry calls
    std::string menu_entry_error = "menu entry refused";
    std::optional<std::string> tray_error;
    bool no_default_icon = false;
    std::optional<std::string> create_window_error;
    std::optional<std::string> window_request_error;  // show / unminimize / focus / close
    std::optional<std::string> open_url_error;
    // Runs inside run() after a successful setup, to drive events as the loop would.
    std::function<void(FakeShell&)> while_running;

    // What the program handed over.
    SecondInstanceHandler second_instance;
    CommandHandler commands;
    SetupHook setup;
    std::optional<AppContext> context;
    std::optional<TrayIcon> tray;
    std::vector<std::string> open_windows;  // labels of open webview windows
    std::vector<WindowSettings> created_windows;
    std::vector<MessageBox> message_boxes;
    std::vector<std::string> opened_urls;
    std::optional<int> exit_status;
    int menu_entries_created = 0;

    void register_single_instance(std::string identifier, SecondInstanceHandler handler) override;
    void register_login_start() override;
    void register_commands(CommandHandler handler) override;
    void register_setup(SetupHook hook) override;
    Result<BuildOutcome> build(const AppContext& app_context) override;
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
    Status window_request(const char* what, const WindowRef& window);
};

}  // namespace corvane::shell
