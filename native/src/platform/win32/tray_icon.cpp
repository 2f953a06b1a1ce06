#include "platform/win32/tray_icon.hpp"

#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

#include "base/diagnostics.hpp"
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
    on_give_up_ = std::move(on_give_up);
    if (place()) return Ok{};
    // No notification area yet (a slow logon): wait for it from the message loop.
    failed_attempts_ = 1;
    if (!start_retrying()) {
        window_.reset();
        return Error{last_failure_};
    }
    return Ok{};
}

void TrayHost::try_again() {
    if (!window_ || retrying_ || (added_ && versioned_)) return;
    // From the loop, at the next tick: this may be called inside a message another program waits
    // on.
    recovering_ = true;
    (void)start_retrying();
}

void TrayHost::remove() {
    stop_retrying();
    // An add that failed may have placed the icon all the same; this window's icon is this
    // program's own, so taking it away is always right on the way out.
    if (asked_) notify(NIM_DELETE);
    added_ = false;
    asked_ = false;
    window_.reset();
}

bool TrayHost::start_retrying() {
    if (retrying_) return true;
    const auto interval = static_cast<UINT>(options_.retry_interval.count());
    if (SetTimer(window_.get(), RETRY_TIMER, interval, nullptr) == 0) return false;
    retrying_ = true;
    give_up_at_ = GetTickCount64() + static_cast<ULONGLONG>(options_.wait_for_taskbar.count());
    return true;
}

void TrayHost::stop_retrying() {
    if (retrying_ && window_) KillTimer(window_.get(), RETRY_TIMER);
    retrying_ = false;
}

bool TrayHost::add() {
    asked_ = true;
    if (notify(NIM_ADD)) return true;
    const DWORD add_error = GetLastError();
    // A busy shell can time out on the add and still take the icon; every later add then fails
    // because the icon exists, and only a change finds it there.
    if (notify(NIM_MODIFY)) return true;
    SetLastError(add_error);
    return false;
}

bool TrayHost::place() {
    if (!added_) {
        if (!add()) {
            last_failure_ = "tray icon failed: " + last_error_text();
            return false;
        }
        added_ = true;
        versioned_ = false;
        ever_shown_ = true;
    }
    if (!versioned_) {
        // The version lives with the icon: every add asks for it again. Without it the shell
        // sends no keyboard events and no anchor. A request that timed out may have been taken:
        // asking again does no harm.
        versioned_ = notify(NIM_SETVERSION);
        if (!versioned_) {
            last_failure_ = "tray icon version failed: " + last_error_text();
            // It may also have failed because the icon went: the next attempt looks again.
            added_ = false;
            return false;
        }
    }
    return true;
}

void TrayHost::attempt() {
    if (place()) {
        if (recovering_ && failed_attempts_ > 0) {
            write_diagnostic("tray icon back after " + std::to_string(failed_attempts_) +
                             (failed_attempts_ == 1 ? " failed attempt" : " failed attempts"));
        }
        stop_retrying();
        recovering_ = false;
        failed_attempts_ = 0;
        return;
    }
    ++failed_attempts_;
    if (!retrying_) {
        if (start_retrying()) return;
    } else if (GetTickCount64() < give_up_at_) {
        return;
    }
    stop_retrying();
    if (!recovering_ && !ever_shown_) {
        // Never shown at all: the program cannot be used, a start-up failure. Moved out first:
        // the owner ends the program, and may take this host down on the way.
        auto give_up = std::move(on_give_up_);
        if (give_up) give_up(last_failure_);
        return;
    }
    write_diagnostic(last_failure_ + " (gave up after " + std::to_string(failed_attempts_) +
                     " attempts; tried again when the taskbar restarts or the program is started "
                     "again)");
    // The count goes on: the line that says the icon is back tells how long it was gone.
    recovering_ = false;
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

bool TrayHost::update_image() {
    const UINT dpi = current_dpi();
    if (dpi == image_dpi_) return false;
    auto image = make_tray_image(icon_.image, dpi);
    if (!image) return false;
    // The shell keeps a copy of the image it was given, so the old one can go at once.
    image_ = std::move(image).value();
    image_dpi_ = dpi;
    return true;
}

void TrayHost::follow_scale() {
    if (!update_image() || !added_ || notify(NIM_MODIFY)) return;
    // The shell no longer knows the icon (or is too busy to say): the retry brings it back.
    added_ = false;
    versioned_ = false;
    lose_icon();
}

void TrayHost::lose_icon() {
    // During the wait at start-up the icon has not been there yet: that wait goes on as it was.
    if (!retrying_) recovering_ = true;
    attempt();
}

void TrayHost::restore_after_taskbar_restart() {
    // The taskbar is also recreated when the display scale changes: the image follows first.
    (void)update_image();
    // A restarted taskbar has forgotten the icon and its version; one that only re-announced
    // itself (Wine does) still has it and refuses a second add, which the change after it finds.
    // Nothing is removed: an icon this program cannot prove stale may be one that a timed-out add
    // placed, and no other one can be there.
    added_ = false;
    versioned_ = false;
    lose_icon();
}

bool TrayHost::within_double_click(const Press& first, POINT where, DWORD at) {
    // Windows' own rule: the second press within the double-click time of the first, and within
    // the double-click rectangle centred on it.
    const auto since = static_cast<LONG>(at - first.at);
    const LONG half_width = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const LONG half_height = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    return since >= 0 && since <= static_cast<LONG>(GetDoubleClickTime()) &&
           std::abs(where.x - first.where.x) <= half_width &&
           std::abs(where.y - first.where.y) <= half_height;
}

void TrayHost::note_press(UINT event, POINT where, DWORD at) {
    // Some shells send no WM_LBUTTONDBLCLK to tray icons: the time and place of the presses tell.
    // Only a click that opened something makes the next press a double click's second: after a
    // press whose release went elsewhere, the user's next click must still count.
    const bool second = last_press_ && last_press_->activated &&
                        (event == WM_LBUTTONDBLCLK || within_double_click(*last_press_, where, at));
    completing_double_click_ = second;
    // A double click's second press begins nothing: the press after it begins a new click.
    if (second) {
        last_press_.reset();
    } else {
        last_press_ = Press{at, where, false};
    }
}

bool TrayHost::starts_activation(UINT event, UINT previous, DWORD at) {
    if (event == WM_LBUTTONUP) {
        // A left release is its click's; the one that ends a double click is the double click's,
        // however long either press was held.
        const bool ends_double_click = std::exchange(completing_double_click_, false);
        if (ends_double_click) return false;
        last_activation_ = at;
        if (last_press_) last_press_->activated = true;
        return true;
    }
    // The shell's NIN_SELECT after a left release says what the release said.
    if (event == NIN_SELECT && previous == WM_LBUTTONUP) return false;
    // The keyboard says one gesture more than once (NIN_KEYSELECT twice for Enter): what comes
    // within the double-click time of the last activation belongs to it. Signed: a posted
    // notification can be older than a sent one handled before it.
    const auto since = last_activation_ ? static_cast<LONG>(at - *last_activation_) : LONG{0};
    const bool same_gesture = last_activation_ && since < static_cast<LONG>(GetDoubleClickTime());
    if (!last_activation_ || since > 0) last_activation_ = at;
    return !same_gesture;
}

void TrayHost::after_handler(bool sent, DWORD handler_began) {
    // A notification that was sent carries no time of its own: what the shell sent while the
    // handler worked (the rest of the gesture) comes right after it returns, and is timed as if
    // the handler had taken no time.
    if (!sent) return;
    const DWORD now = GetTickCount();
    last_activation_ = now;
    if (last_press_) last_press_->at += now - handler_began;
}

void TrayHost::on_notification(UINT event, std::optional<POINT> anchor, POINT pointer, DWORD at,
                               bool sent) {
    // The layout of this very message says what the shell does: only the fourth version's
    // carries an anchor, and only it follows a right button's release with WM_CONTEXTMENU.
    const bool fourth_layout = anchor.has_value();
    // Moves come between anything; what an event follows is told by the others.
    const UINT previous = event == WM_MOUSEMOVE ? last_event_ : std::exchange(last_event_, event);
    if (event == WM_LBUTTONDOWN || event == WM_LBUTTONDBLCLK) {
        note_press(event, fourth_layout ? *anchor : pointer, at);
    }
    const bool activation = event == WM_LBUTTONUP || event == NIN_SELECT || event == NIN_KEYSELECT;
    if (activation && !starts_activation(event, previous, at)) return;
    if (event == NIN_KEYSELECT || event == NIN_SELECT) {
        // Enter or space on the focused icon (Win+B, then the arrows), or Enter on the icon under
        // the pointer: what a left click does.
        const TrayIconEvent click{TrayEventKind::click, MouseButton::left, ButtonState::up,
                                  icon_.id};
        const auto alive = alive_;
        const DWORD began = GetTickCount();
        if (icon_.on_event) icon_.on_event(click);
        if (!*alive) return;
        after_handler(sent, began);
        if (opens_menu(icon_, click)) show_menu(anchor, true);
        return;
    }
    if (event == WM_CONTEXTMENU) {
        // After a right button's release (at the pointer), and for Shift+F10 or the menu key (at
        // the icon).
        const TrayIconEvent right{TrayEventKind::click, MouseButton::right, ButtonState::up,
                                  icon_.id};
        if (opens_menu(icon_, right)) show_menu(anchor, previous != WM_RBUTTONUP);
        return;
    }
    for (const auto& known : MOUSE_EVENTS) {
        if (known.message != event) continue;
        const TrayIconEvent mouse{known.kind, known.button, known.state, icon_.id};
        const auto alive = alive_;
        const DWORD began = GetTickCount();
        if (icon_.on_event) icon_.on_event(mouse);
        if (!*alive) return;
        if (activation) after_handler(sent, began);
        // In the fourth layout the right button's menu comes with the WM_CONTEXTMENU that follows
        // the release; opening it here as well would show it twice.
        const bool menu_follows = fourth_layout && event == WM_RBUTTONUP;
        if (!menu_follows && opens_menu(icon_, mouse)) show_menu(anchor, false);
        return;
    }
}

void TrayHost::show_menu(std::optional<POINT> anchor, bool from_keyboard) {
    const auto chosen = track_popup_menu(window_.get(), menu_, anchor);
    // The menu is done with, chosen from or dismissed (Esc): a keyboard user goes back to the icon
    // in the notification area, where the menu came from, instead of being left with the focus on
    // this hidden window. Before the choice is acted on: it may open a window, which then takes
    // the focus from there, or end the program. The icon is there (it sent the message that
    // opened the menu), even while a retry still asks the shell for its version.
    if (from_keyboard) notify(NIM_SETFOCUS);
    // The handler may end the program and take this host with it: nothing after this.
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
            if (const auto answer = answer_end_request(message, wparam, lparam, true)) {
                return *answer;
            }
            if (message == TRAY_CALLBACK_MESSAGE) {
                // When the user acted: a posted notification keeps the time it was posted, also
                // while a handler held the loop; a sent one has none, so the clock tells.
                const bool sent = (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY)) != 0;
                const DWORD at = sent ? GetTickCount() : static_cast<DWORD>(GetMessageTime());
                // Where the pointer was for a message without an anchor: a posted one keeps it.
                POINT pointer{};
                if (sent) {
                    GetCursorPos(&pointer);
                } else {
                    const DWORD position = GetMessagePos();
                    pointer = {static_cast<short>(LOWORD(position)),
                               static_cast<short>(HIWORD(position))};
                }
                if (HIWORD(lparam) == TRAY_ICON_NUMBER) {
                    const POINT anchor{static_cast<short>(LOWORD(wparam)),
                                       static_cast<short>(HIWORD(wparam))};
                    host->on_notification(LOWORD(lparam), anchor, pointer, at, sent);
                } else if (wparam == TRAY_ICON_NUMBER) {
                    host->on_notification(LOWORD(lparam), std::nullopt, pointer, at, sent);
                }
                return 0;
            }
            if (message == WM_TIMER && wparam == RETRY_TIMER) {
                if (host->retrying_) host->attempt();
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
