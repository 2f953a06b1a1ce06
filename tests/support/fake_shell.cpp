/*
 * Acts as the shell in tests. Each request appends one readable line to calls, and the handlers
 * and settings the program passes in are kept in public fields. Setting an optional error field
 * makes the matching request fail with that text. run() plays out the lifecycle: it calls the
 * stored setup hook and stops with its error if the hook fails, then lets while_running drive
 * events on this same object, and finally returns the status stored by request_exit, or 0. The
 * four window requests share one helper, so they log and fail alike, and only a successful close
 * takes a label off open_windows, which is the list find_webview_window searches.
 */
#include "support/fake_shell.hpp"

#include <algorithm>

#include "shell/menu_rules.hpp"

namespace corvane::shell {
namespace {

// Gives the word that create_menu_entry puts into its call line; the final return covers a value
// outside the three named kinds.
const char* kind_name(MenuEntryKind kind) {
    switch (kind) {
        case MenuEntryKind::item:
            return "item";
        case MenuEntryKind::separator:
            return "separator";
        case MenuEntryKind::submenu:
            return "submenu";
    }
    return "?";
}

}  // namespace

void FakeShell::register_single_instance(std::string identifier, SecondInstanceHandler handler) {
    calls.push_back("register_single_instance " + identifier);
    second_instance = std::move(handler);
}

void FakeShell::register_login_start() {
    calls.push_back("register_login_start");
}

void FakeShell::register_commands(CommandHandler handler) {
    calls.push_back("register_commands");
    commands = std::move(handler);
}

void FakeShell::register_setup(SetupHook hook) {
    calls.push_back("register_setup");
    setup = std::move(hook);
}

// The context is stored before build_error is checked, so default_window_icon can still reach its
// icon after a refused build; hand_over picks handed_over instead of ready.
Result<BuildOutcome> FakeShell::build(const AppContext& app_context) {
    calls.push_back("build");
    context = app_context;
    if (build_error) return Error{*build_error};
    return hand_over ? BuildOutcome::handed_over : BuildOutcome::ready;
}

Result<int> FakeShell::run() {
    calls.push_back("run");
    if (setup) {
        const Status status = setup();
        if (!status) return Error{status.error()};
    }
    // Reached only when there is no setup hook or it succeeded; a while_running that calls
    // request_exit sets the status returned next.
    if (while_running) while_running(*this);
    return exit_status.value_or(0);
}

void FakeShell::request_exit(int status) {
    calls.push_back("request_exit " + std::to_string(status));
    exit_status = status;
}

const RgbaImage* FakeShell::default_window_icon() const {
    // Null when the test asked for no icon or when build() has not stored a context yet.
    if (no_default_icon || !context) return nullptr;
    return context->default_icon;
}

Result<MenuEntry> FakeShell::create_menu_entry(MenuEntry entry) {
    // Failed calls count too, so fail_menu_entry_at = 2 refuses the third call, and the default -1
    // never matches a counter that starts at 0.
    const int index = menu_entries_created++;
    calls.push_back(std::string("create_menu_entry ") + kind_name(entry.kind) +
                    (entry.id.empty() ? "" : " " + entry.id));
    if (index == fail_menu_entry_at) return Error{menu_entry_error};
    // Entries the knob does not refuse go through check_menu_entry, and its result is what the
    // caller gets.
    return check_menu_entry(std::move(entry));
}

Status FakeShell::create_tray_icon(TrayIcon icon) {
    calls.push_back("create_tray_icon " + icon.id);
    // The icon is kept only on success, so tray stays empty when tray_error is set.
    if (tray_error) return Error{*tray_error};
    tray = std::move(icon);
    return Ok{};
}

Status FakeShell::enable_login_start() {
    calls.push_back("enable_login_start");
    if (login_start_error) return Error{*login_start_error};
    return Ok{};
}

Status FakeShell::create_window(const WindowSettings& settings) {
    calls.push_back("create_window " + settings.label);
    if (create_window_error) return Error{*create_window_error};
    // A refused create adds nothing to either list, so find_webview_window will not find that
    // label afterwards.
    created_windows.push_back(settings);
    open_windows.push_back(settings.label);
    return Ok{};
}

std::optional<WindowRef> FakeShell::find_webview_window(std::string_view label) {
    calls.push_back("find_webview_window " + std::string(label));
    if (std::find(open_windows.begin(), open_windows.end(), label) == open_windows.end()) {
        return std::nullopt;
    }
    return WindowRef{std::string(label)};
}

Status FakeShell::window_request(const char* what, const WindowRef& window) {
    calls.push_back(std::string(what) + " " + window.label);
    if (window_request_error) return Error{*window_request_error};
    return Ok{};
}

Status FakeShell::show_window(const WindowRef& window) {
    return window_request("show_window", window);
}

Status FakeShell::unminimize_window(const WindowRef& window) {
    return window_request("unminimize_window", window);
}

Status FakeShell::focus_window(const WindowRef& window) {
    return window_request("focus_window", window);
}

Status FakeShell::close_window(const WindowRef& window) {
    Status status = window_request("close_window", window);
    // std::erase drops every copy of the label, so a label created twice is gone after a single
    // close.
    if (status) std::erase(open_windows, window.label);
    return status;
}

void FakeShell::show_message_box(const MessageBox& box) {
    calls.push_back("show_message_box " + box.title);
    message_boxes.push_back(box);
}

Status FakeShell::open_url(std::string_view url) {
    calls.push_back("open_url " + std::string(url));
    // The URL is recorded before open_url_error is checked, so a failed open still shows in
    // opened_urls.
    opened_urls.emplace_back(url);
    if (open_url_error) return Error{*open_url_error};
    return Ok{};
}

}  // namespace corvane::shell
