#include "platform/win32/tray_icon.hpp"

#include <shellapi.h>

#include <cwchar>

#include "platform/win32/icon_image.hpp"
#include "platform/win32/win32_text.hpp"
#include "shell/menu_rules.hpp"

namespace corvane::shell::win32 {
namespace {

struct MouseEvent {
    UINT message;
    TrayEventKind kind;
    MouseButton button;
    ButtonState state;
};

constexpr MouseEvent MOUSE_EVENTS[] = {
    {WM_LBUTTONDOWN, TrayEventKind::click, MouseButton::left, ButtonState::down},
    {WM_LBUTTONUP, TrayEventKind::click, MouseButton::left, ButtonState::up},
    {WM_RBUTTONDOWN, TrayEventKind::click, MouseButton::right, ButtonState::down},
    {WM_RBUTTONUP, TrayEventKind::click, MouseButton::right, ButtonState::up},
    {WM_MBUTTONDOWN, TrayEventKind::click, MouseButton::middle, ButtonState::down},
    {WM_MBUTTONUP, TrayEventKind::click, MouseButton::middle, ButtonState::up},
    {WM_LBUTTONDBLCLK, TrayEventKind::double_click, MouseButton::left, ButtonState::up},
    {WM_RBUTTONDBLCLK, TrayEventKind::double_click, MouseButton::right, ButtonState::up},
    {WM_MBUTTONDBLCLK, TrayEventKind::double_click, MouseButton::middle, ButtonState::up},
    {WM_MOUSEMOVE, TrayEventKind::move, MouseButton::left, ButtonState::up},
};

constexpr UINT_PTR RETRY_TIMER = 1;

bool register_window_class(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = TRAY_WINDOW_CLASS;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

TrayHost::~TrayHost() {
    remove();
}

Status TrayHost::create(TrayIcon icon, std::function<void(const std::string&)> on_give_up) {
    if (window_) return Error{"the tray icon already exists"};
    auto image = make_icon(icon.image);
    if (!image) return Error{image.error()};
    auto menu = build_popup_menu(icon.menu);
    if (!menu) return Error{menu.error()};

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_window_class(instance, &TrayHost::window_proc)) {
        return Error{"tray window class failed: " + last_error_text()};
    }
    icon_ = std::move(icon);
    menu_ = std::move(menu).value();
    image_ = std::move(image).value();
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0,
                                  0, nullptr, nullptr, instance, this));
    if (!window_) return Error{"tray window failed: " + last_error_text()};
    // An elevated program would otherwise not hear the broadcast of a non-elevated taskbar.
    if (taskbar_created_ != 0) {
        ChangeWindowMessageFilterEx(window_.get(), taskbar_created_, MSGFLT_ALLOW, nullptr);
    }
    if (notify(NIM_ADD)) {
        added_ = true;
        return Ok{};
    }
    // No notification area yet (a slow logon): wait for it from the message loop.
    last_failure_ = "tray icon failed: " + last_error_text();
    const auto interval = static_cast<UINT>(options_.retry_interval.count());
    if (SetTimer(window_.get(), RETRY_TIMER, interval, nullptr) == 0) {
        window_.reset();
        return Error{last_failure_};
    }
    on_give_up_ = std::move(on_give_up);
    retrying_ = true;
    give_up_at_ = GetTickCount64() + static_cast<ULONGLONG>(options_.wait_for_taskbar.count());
    return Ok{};
}

void TrayHost::remove() {
    stop_retrying();
    if (added_) notify(NIM_DELETE);
    added_ = false;
    window_.reset();
}

void TrayHost::stop_retrying() {
    if (retrying_ && window_) KillTimer(window_.get(), RETRY_TIMER);
    retrying_ = false;
}

void TrayHost::retry_add() {
    if (!retrying_) return;
    if (notify(NIM_ADD)) {
        added_ = true;
        stop_retrying();
        return;
    }
    last_failure_ = "tray icon failed: " + last_error_text();
    if (GetTickCount64() < give_up_at_) return;
    stop_retrying();
    // Moved out first: the owner ends the program, and may take this host down on the way.
    auto give_up = std::move(on_give_up_);
    if (give_up) give_up(last_failure_);
}

bool TrayHost::notify(DWORD action) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_.get();
    data.uID = TRAY_ICON_NUMBER;
    if (action != NIM_DELETE) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
        data.hIcon = image_.get();
        const std::wstring tip = to_utf16(icon_.tooltip);
        wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
    }
    if (options_.notify_icon) return options_.notify_icon(action, &data) != FALSE;
    return Shell_NotifyIconW(action, &data) != FALSE;
}

void TrayHost::restore_after_taskbar_restart() {
    // A restarted taskbar has forgotten the icon; one that only re-announced itself (Wine does)
    // still has it and refuses a second add.
    if (notify(NIM_ADD) || notify(NIM_MODIFY)) {
        added_ = true;
    } else {
        notify(NIM_DELETE);
        added_ = notify(NIM_ADD);
    }
    // A taskbar that came late ends the wait; one that refused the icon leaves the retries going.
    if (added_) stop_retrying();
}

void TrayHost::on_mouse(UINT mouse_message) {
    for (const auto& known : MOUSE_EVENTS) {
        if (known.message != mouse_message) continue;
        if (icon_.on_event) {
            icon_.on_event(TrayIconEvent{known.kind, known.button, known.state, icon_.id});
        }
        if (opens_menu(icon_, TrayIconEvent{known.kind, known.button, known.state, icon_.id})) {
            show_menu();
        }
        return;
    }
}

void TrayHost::show_menu() {
    const auto chosen = track_popup_menu(window_.get(), menu_);
    if (chosen && icon_.on_menu) icon_.on_menu(*chosen);
}

LRESULT CALLBACK TrayHost::window_proc(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<TrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host != nullptr) {
        try {
            if (message == TRAY_CALLBACK_MESSAGE && wparam == TRAY_ICON_NUMBER) {
                host->on_mouse(static_cast<UINT>(LOWORD(lparam)));
                return 0;
            }
            if (message == WM_TIMER && wparam == RETRY_TIMER) {
                host->retry_add();
                return 0;
            }
            if (message == host->taskbar_created_ && message != 0) {
                host->restore_after_taskbar_restart();
                return 0;
            }
        } catch (...) {
            // A handler's failure must not reach the system; the event is simply lost.
            return 0;
        }
        if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvane::shell::win32
