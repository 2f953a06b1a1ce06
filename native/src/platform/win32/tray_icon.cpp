#include "platform/win32/tray_icon.hpp"

#include <shellapi.h>

#include <cwchar>
#include <utility>

#include "platform/win32/session_end.hpp"
#include "platform/win32/tray_image.hpp"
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
    *alive_ = false;
    remove();
}

Status TrayHost::create(TrayIcon icon, std::function<void(const std::string&)> on_give_up) {
    if (window_) return Error{"the tray icon already exists"};
    const UINT dpi = current_dpi();
    auto image = make_tray_image(icon.image, dpi);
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
    image_dpi_ = dpi;
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0,
                                  0, nullptr, nullptr, instance, this));
    if (!window_) return Error{"tray window failed: " + last_error_text()};
    // An elevated program would otherwise not hear the broadcast of a non-elevated taskbar.
    if (taskbar_created_ != 0) {
        ChangeWindowMessageFilterEx(window_.get(), taskbar_created_, MSGFLT_ALLOW, nullptr);
    }
    if (add()) return Ok{};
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

bool TrayHost::add() {
    if (notify(NIM_ADD)) {
        on_added();
        return true;
    }
    const DWORD add_error = GetLastError();
    // A busy shell (a logon) can time out on the add and still take the icon; every later add
    // then fails because the icon exists, and only a modify finds it there.
    if (notify(NIM_MODIFY)) {
        on_added();
        return true;
    }
    SetLastError(add_error);
    return false;
}

void TrayHost::on_added() {
    added_ = true;
    // The version lives with the icon: every add asks for it again. Without it the shell sends
    // no keyboard events and no anchor.
    version_4_ = notify(NIM_SETVERSION);
}

void TrayHost::retry_add() {
    if (!retrying_) return;
    if (add()) {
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
    if (action == NIM_SETVERSION) {
        data.uVersion = NOTIFYICON_VERSION_4;
    } else if (action == NIM_ADD || action == NIM_MODIFY) {
        // With the fourth version the shell shows the standard tooltip only when asked to, at
        // every add and every change.
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
        data.hIcon = image_.get();
        const std::wstring tip = to_utf16(icon_.tooltip);
        wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
    }
    if (options_.notify_icon) return options_.notify_icon(action, &data) != FALSE;
    return Shell_NotifyIconW(action, &data) != FALSE;
}

UINT TrayHost::current_dpi() const {
    return options_.dpi ? options_.dpi() : notification_area_dpi();
}

void TrayHost::follow_scale() {
    const UINT dpi = current_dpi();
    if (dpi == image_dpi_) return;
    auto image = make_tray_image(icon_.image, dpi);
    if (!image) return;
    // The shell keeps a copy of the image it was given, so the old one can go at once.
    image_ = std::move(image).value();
    image_dpi_ = dpi;
    if (added_) notify(NIM_MODIFY);
}

void TrayHost::restore_after_taskbar_restart() {
    // The taskbar is also recreated when the display scale changes: the image follows first.
    follow_scale();
    // A restarted taskbar has forgotten the icon; one that only re-announced itself (Wine does)
    // still has it and refuses a second add.
    if (!add()) {
        notify(NIM_DELETE);
        added_ = false;
        if (notify(NIM_ADD)) on_added();
    }
    // A taskbar that came late ends the wait; one that refused the icon leaves the retries going.
    if (added_) stop_retrying();
}

bool TrayHost::starts_activation(UINT event, DWORD at) {
    // The release that completes a double click is the double click's own, however long the
    // second press was held.
    const bool completes_double_click =
        event == WM_LBUTTONUP && std::exchange(completing_double_click_, false);
    // The shell says one gesture more than once: NIN_SELECT after a left release, NIN_KEYSELECT
    // twice for Enter. What comes within the double-click time of the last activation belongs to
    // it. Signed: a posted notification can be older than a sent one handled before it.
    const auto since = last_activation_ ? static_cast<LONG>(at - *last_activation_) : LONG{0};
    const bool same_gesture = last_activation_ && since < static_cast<LONG>(GetDoubleClickTime());
    if (!last_activation_ || since > 0) last_activation_ = at;
    return !completes_double_click && !same_gesture;
}

void TrayHost::on_notification(UINT event, std::optional<POINT> anchor, DWORD at, bool sent) {
    // Moves come between anything; what an event follows is told by the others.
    const UINT previous = event == WM_MOUSEMOVE ? last_event_ : std::exchange(last_event_, event);
    if (event == WM_LBUTTONDOWN) completing_double_click_ = false;
    if (event == WM_LBUTTONDBLCLK) completing_double_click_ = true;
    const bool activation = event == WM_LBUTTONUP || event == NIN_SELECT || event == NIN_KEYSELECT;
    if (activation && !starts_activation(event, at)) return;
    if (event == NIN_KEYSELECT || event == NIN_SELECT) {
        // Enter or space on the focused icon (Win+B, then the arrows), or Enter on the icon under
        // the pointer: what a left click does.
        const TrayIconEvent click{TrayEventKind::click, MouseButton::left, ButtonState::up,
                                  icon_.id};
        const auto alive = alive_;
        if (icon_.on_event) icon_.on_event(click);
        // A notification that was sent carries no time of its own: what the shell sent while the
        // handler worked (the rest of the gesture) comes right after it returns.
        if (*alive && sent) last_activation_ = GetTickCount();
        if (*alive && opens_menu(icon_, click)) show_menu(anchor, true);
        return;
    }
    if (event == WM_CONTEXTMENU) {
        // Only the fourth version sends it, after a right button's release and for Shift+F10 or
        // the menu key; the anchor is the pointer for the one and the icon for the others.
        if (!version_4_) return;
        const TrayIconEvent right{TrayEventKind::click, MouseButton::right, ButtonState::up,
                                  icon_.id};
        if (opens_menu(icon_, right)) show_menu(anchor, previous != WM_RBUTTONUP);
        return;
    }
    for (const auto& known : MOUSE_EVENTS) {
        if (known.message != event) continue;
        const TrayIconEvent mouse{known.kind, known.button, known.state, icon_.id};
        const auto alive = alive_;
        if (icon_.on_event) icon_.on_event(mouse);
        if (!*alive) return;
        if (activation && sent) last_activation_ = GetTickCount();
        // With the fourth version the right button's menu comes with the WM_CONTEXTMENU that
        // follows the release; opening it here as well would show it twice.
        const bool menu_follows = version_4_ && event == WM_RBUTTONUP;
        if (!menu_follows && opens_menu(icon_, mouse)) show_menu(anchor, false);
        return;
    }
}

void TrayHost::show_menu(std::optional<POINT> anchor, bool from_keyboard) {
    const auto chosen = track_popup_menu(window_.get(), menu_, anchor);
    if (chosen) {
        // The handler may end the program and take this host with it: nothing after this.
        if (icon_.on_menu) icon_.on_menu(*chosen);
        return;
    }
    // Dismissed (Esc): a keyboard user goes back to the icon in the notification area, where the
    // menu came from, instead of being left with the focus nowhere.
    if (from_keyboard && added_) notify(NIM_SETFOCUS);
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
            if (const auto answer = answer_end_request(message, wparam, lparam, true)) {
                return *answer;
            }
            if (message == TRAY_CALLBACK_MESSAGE) {
                // When the user acted: a posted notification keeps the time it was posted, also
                // while a handler held the loop; a sent one has none, so the clock tells.
                const bool sent = (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY)) != 0;
                const DWORD at = sent ? GetTickCount() : static_cast<DWORD>(GetMessageTime());
                if (HIWORD(lparam) == TRAY_ICON_NUMBER) {
                    const POINT anchor{static_cast<short>(LOWORD(wparam)),
                                       static_cast<short>(HIWORD(wparam))};
                    host->on_notification(LOWORD(lparam), anchor, at, sent);
                } else if (wparam == TRAY_ICON_NUMBER) {
                    host->on_notification(LOWORD(lparam), std::nullopt, at, sent);
                }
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
            // A hidden window gets no WM_DPICHANGED of its own; these broadcasts come with a
            // change of the display scale.
            if (message == WM_DISPLAYCHANGE || message == WM_SETTINGCHANGE ||
                message == WM_DPICHANGED) {
                host->follow_scale();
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
