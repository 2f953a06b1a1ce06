#include "platform/win32/win32_shell.hpp"

#include "base/diagnostics.hpp"
#include "card/card_page.hpp"
#include "core/configuration.hpp"
#include "platform/win32/desktop_start.hpp"
#include "platform/win32/message_box.hpp"
#include "platform/win32/message_loop.hpp"
#include "platform/win32/restart_after_update.hpp"
#include "platform/win32/session_end.hpp"
#include "platform/win32/url_opener.hpp"
#include "platform/win32/win32_text.hpp"
#include "shell/menu_rules.hpp"

namespace corvane::shell::win32 {

Win32Shell::Win32Shell(CardWebViewFactory make_webview, TrayOptions tray, SystemSeams seams)
    : make_webview_(std::move(make_webview)),
      seams_(std::move(seams)),
      tray_(std::move(tray)),
      windows_([this] { request_exit(0); }) {}

Win32Shell::~Win32Shell() {
    clean_up();
}

void Win32Shell::register_single_instance(std::string identifier, SecondInstanceHandler handler) {
    identifier_ = std::move(identifier);
    // A user who starts the program again may be looking for an icon the shell lost: it is tried
    // again, from the loop.
    second_instance_ = [this, handler = std::move(handler)](std::vector<std::string> arguments,
                                                            std::string working_directory) {
        tray_.try_again();
        if (handler) handler(std::move(arguments), std::move(working_directory));
    };
    plugins_.push_back(Plugin::single_instance);
}

void Win32Shell::register_login_start() {
    plugins_.push_back(Plugin::login_start);
}

void Win32Shell::register_commands(CommandHandler handler) {
    commands_ = std::move(handler);
}

void Win32Shell::register_setup(SetupHook hook) {
    setup_ = std::move(hook);
}

Result<BuildOutcome> Win32Shell::build(const AppContext& context) {
    context_ = context;
    for (const Plugin plugin : plugins_) {
        switch (plugin) {
            case Plugin::single_instance: {
                auto claimed = guard_.claim(identifier_, second_instance_);
                if (!claimed) return claimed;
                if (claimed.value() == BuildOutcome::handed_over) return BuildOutcome::handed_over;
                // Until run() knows how this instance starts programs.
                guard_.hold_hand_overs(true);
                break;
            }
            case Plugin::login_start:
                prepare_login_entry();
                break;
        }
    }
    return BuildOutcome::ready;
}

void Win32Shell::prepare_login_entry() {
    if (context_.package == nullptr) {
        login_entry_ = Error{"the package has no name"};
        return;
    }
    auto path = running_program_path();
    if (!path) {
        login_entry_ = Error{"the program path cannot be read: " + path.error()};
        return;
    }
    login_entry_ = LoginEntry{to_utf16(context_.package->name), login_command(path.value())};
}

Result<int> Win32Shell::run() {
    loop_thread_ = GetCurrentThreadId();
    set_end_on_request([this](const std::string& reason) { end_at_request(reason); });
    // Worked out first, before a hand-over can ask for it from inside its sent message (where no
    // call into another process may be made); hand-overs that arrive meanwhile look again. An
    // instance above the desktop answers hand-overs before it starts anything (through Explorer).
    (void)runs_above_desktop();
    guard_.answer_before_handling([this] { return runs_above_desktop(); });
    guard_.hold_hand_overs(false);
    if (setup_) {
        if (const Status ready = setup_(); !ready) {
            clean_up();
            return Error{ready.error()};
        }
    }
    // Only a running instance, with its icon, is worth starting again after an upgrade.
    register_restart_after_update(seams_.register_restart);
    const int status = run_message_loop();
    clean_up();
    if (tray_failure_) return Error{*tray_failure_};
    return status;
}

void Win32Shell::request_exit(int status) {
    exit_requested_ = true;
    if (post_exit(loop_thread_, status)) return;
    clean_up();
    ExitProcess(static_cast<UINT>(status));
}

void Win32Shell::end_at_request(const std::string& reason) {
    write_diagnostic(reason);
    clean_up();
    // At once and from here, wherever the request arrived (a message box's or a menu's loop
    // included): after the session's end the system may end the process at any moment.
    ExitProcess(0);
}

void Win32Shell::clean_up() {
    set_end_on_request(nullptr);
    // First: removing the icon waits on the notification area, and a hand-over handled meanwhile
    // would run in a program half taken down.
    guard_.stop_taking_hand_overs();
    tray_.remove();
    windows_.destroy_all();
    loop_thread_ = 0;
}

const RgbaImage* Win32Shell::default_window_icon() const {
    return context_.default_icon;
}

Result<MenuEntry> Win32Shell::create_menu_entry(MenuEntry entry) {
    return check_menu_entry(std::move(entry));
}

Status Win32Shell::create_tray_icon(TrayIcon icon) {
    return tray_.create(std::move(icon), [this](const std::string& error) {
        tray_failure_ = error;
        request_exit(0);
    });
}

Status Win32Shell::enable_login_start() {
    if (!login_entry_) return Error{login_entry_.error()};
    return write_login_entry(login_entry_.value());
}

Status Win32Shell::create_window(const WindowSettings& settings) {
    // Calls from the page reach the commands only from the program's own origin.
    auto page = CardPage::create(
        APP_ORIGIN,
        [this](const CommandCall& call) -> std::optional<CommandAnswer> {
            if (!commands_) return std::nullopt;
            return commands_(call);
        },
        settings.label);
    if (!page) return Error{page.error()};
    CardWindow::Hooks hooks;
    hooks.make_webview = make_webview_;
    hooks.start_url = page.value().url_of(settings.page);
    hooks.events.page = std::make_shared<const CardPage>(std::move(page).value());
    hooks.events.open_outside = [this](std::string_view url) { (void)open_url(url); };
    hooks.events.dialog_title = settings.title;
    if (settings.on_failed) {
        hooks.on_failed = [report = settings.on_failed](HWND, const std::string& error) {
            report(error);
        };
    }
    const Status made = windows_.create(settings, std::move(hooks));
    // Quit while the card was still being made (its creation keeps the tray answering): the
    // program is ending, and a card that will not be shown is worth neither a line nor a box.
    if (!made && exit_requested_) return Ok{};
    return made;
}

std::optional<WindowRef> Win32Shell::find_webview_window(std::string_view label) {
    return windows_.find(label);
}

Status Win32Shell::show_window(const WindowRef& window) {
    return windows_.show(window);
}

Status Win32Shell::unminimize_window(const WindowRef& window) {
    return windows_.unminimize(window);
}

Status Win32Shell::focus_window(const WindowRef& window) {
    return windows_.focus(window);
}

Status Win32Shell::close_window(const WindowRef& window) {
    return windows_.close(window);
}

void Win32Shell::show_message_box(const MessageBox& box) {
    win32::show_message_box(box);
}

bool Win32Shell::runs_above_desktop() const {
    return seams_.runs_above_desktop ? seams_.runs_above_desktop() : win32::runs_above_desktop();
}

Status Win32Shell::open_url(std::string_view url) {
    if (!runs_above_desktop()) return win32::open_url(url);
    if (url.empty()) return Error{"the address is empty"};
    return start_through_desktop(to_utf16(url), L"");
}

}  // namespace corvane::shell::win32
