/*
 * Stands in for Shell_NotifyIconW and keeps the icon table itself. notify holds mutex_ for each
 * request, records it, rejects malformed data, applies any planned fault, and lets carry_out
 * change icons_. The query methods lock and return copies. perform replays a gesture's inputs
 * through deliver in each icon's message layout, reading the icon again before every input.
 * restart_taskbar empties the table and then broadcasts "TaskbarCreated" so the program adds its
 * icons again. find, take_fault and carry_out take no lock, so they must be called with mutex_
 * already held.
 */
#include "windows/strict_notification_area.hpp"

#include <algorithm>

namespace corvane::testing {
namespace {

// Only the four documented structure sizes pass; any other cbSize makes notify fail with
// ERROR_INVALID_PARAMETER before any fault or change.
bool known_size(DWORD size) {
    return size == NOTIFYICONDATAW_V1_SIZE || size == NOTIFYICONDATAW_V2_SIZE ||
           size == NOTIFYICONDATAW_V3_SIZE || size == sizeof(NOTIFYICONDATAW);
}

// Takes what an add or a change carries. NIF_SHOWTIP is a flag of the request, not a member: a
// request without it turns the standard tooltip of a version-4 icon off.
void take(StrictNotificationArea::Icon& icon, const NOTIFYICONDATAW& data) {
    if ((data.uFlags & NIF_MESSAGE) != 0) icon.callback = data.uCallbackMessage;
    if ((data.uFlags & NIF_TIP) != 0) {
        // wcsnlen is bounded by the array, so a tip with no terminator cannot read past szTip; the
        // second bound keeps at most size-1 characters (a full unterminated 128-character tip
        // keeps 127).
        const std::size_t length = std::min<std::size_t>(wcsnlen(data.szTip, std::size(data.szTip)),
                                                         std::size(data.szTip) - 1);
        icon.tip = std::wstring(data.szTip, length);
    }
    // Assigned on every add or change, not only set: a change without NIF_SHOWTIP turns the
    // tooltip off again, and a V1 or V2-sized structure can never turn it on.
    icon.show_tip = (data.uFlags & NIF_SHOWTIP) != 0 && data.cbSize >= NOTIFYICONDATAW_V3_SIZE;
}

// EnumWindows callback that gathers this process's top-level windows into the vector passed
// through LPARAM; returning TRUE lets the enumeration run to the end.
BOOL CALLBACK collect_own_window(HWND window, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

}  // namespace

// The returned pointer stays valid only until icons_ is next changed.
StrictNotificationArea::Icon* StrictNotificationArea::find(HWND window, UINT number) {
    const auto found = std::find_if(icons_.begin(), icons_.end(), [&](const Icon& icon) {
        return icon.window == window && icon.number == number;
    });
    return found == icons_.end() ? nullptr : &*found;
}

void StrictNotificationArea::fail_next(DWORD action, int count, Fault fault) {
    const std::lock_guard lock(mutex_);
    faults_.push_back({action, count, fault});
}

void StrictNotificationArea::clear_faults() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

// Takes the first planned fault for the action and uses up one of its count, dropping the plan
// once the count reaches zero. For example, fail_next(NIM_ADD, 2, fails) makes two adds fail and
// lets the third succeed; EVERY_ONE is large enough that it does not run out in practice.
std::optional<StrictNotificationArea::Fault> StrictNotificationArea::take_fault(DWORD action) {
    for (auto planned = faults_.begin(); planned != faults_.end(); ++planned) {
        if (planned->action != action) continue;
        const Fault fault = planned->fault;
        if (--planned->count <= 0) faults_.erase(planned);
        return fault;
    }
    return std::nullopt;
}

BOOL StrictNotificationArea::notify(DWORD action, const NOTIFYICONDATAW* data) {
    const std::lock_guard lock(mutex_);
    // Recorded before validation, so requests() also lists the requests that were rejected.
    requests_.push_back(action);
    if (data == nullptr || !known_size(data->cbSize) || !IsWindow(data->hWnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The fault is taken only after validation passes, so a malformed request never uses up a
    // planned fault.
    const auto fault = take_fault(action);
    if (fault == Fault::fails) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    const bool done = carry_out(action, *data);
    // The change has already been made here, so a program that retries an add after this time-out
    // gets a failure because the icon now exists.
    if (fault == Fault::times_out_after_doing_it) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    if (!done) SetLastError(ERROR_INVALID_PARAMETER);
    return done ? TRUE : FALSE;
}

bool StrictNotificationArea::carry_out(DWORD action, const NOTIFYICONDATAW& data) {
    Icon* icon = find(data.hWnd, data.uID);
    switch (action) {
        case NIM_ADD:
            if (icon != nullptr) return false;
            icons_.emplace_back();
            icons_.back().window = data.hWnd;
            icons_.back().number = data.uID;
            // The version is never carried over: a new icon starts with the oldest behaviour.
            take(icons_.back(), data);
            return true;
        case NIM_MODIFY:
            if (icon == nullptr) return false;
            take(*icon, data);
            return true;
        case NIM_DELETE:
            if (icon == nullptr) return false;
            // Turns the pointer back into an index so that the vector can erase the element.
            icons_.erase(icons_.begin() + (icon - icons_.data()));
            return true;
        case NIM_SETVERSION:
            // The version needs at least a V2-sized structure. Because NIM_ADD builds a fresh Icon
            // with version 0, every add resets the version.
            if (icon == nullptr || data.cbSize < NOTIFYICONDATAW_V2_SIZE ||
                data.uVersion > NOTIFYICON_VERSION_4) {
                return false;
            }
            icon->version = data.uVersion;
            return true;
        case NIM_SETFOCUS:
            if (icon == nullptr) return false;
            ++focus_returns_;
            return true;
        default:
            return false;
    }
}

// Returns a copy, so callers keep no reference into icons_ after the lock is released.
std::optional<StrictNotificationArea::Icon> StrictNotificationArea::icon(HWND window,
                                                                         UINT number) const {
    const std::lock_guard lock(mutex_);
    for (const Icon& known : icons_) {
        if (known.window == window && known.number == number) return known;
    }
    return std::nullopt;
}

std::size_t StrictNotificationArea::icon_count() const {
    const std::lock_guard lock(mutex_);
    return icons_.size();
}

std::optional<std::wstring> StrictNotificationArea::hover(HWND window, UINT number) const {
    const auto known = icon(window, number);
    if (!known || !known->tip) return std::nullopt;
    // The fourth version leaves the tooltip to the program unless it asks for the standard one.
    if (known->version >= NOTIFYICON_VERSION_4 && !known->show_tip) return std::nullopt;
    return known->tip;
}

int StrictNotificationArea::focus_returns() const {
    const std::lock_guard lock(mutex_);
    return focus_returns_;
}

std::vector<DWORD> StrictNotificationArea::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

// Old layout: wParam holds the number and lParam the event. Version 4: the anchor's x and y are
// cut to 16 bits and packed into wParam, with the event in the low word and the number in the high
// word of lParam.
void StrictNotificationArea::deliver(const Icon& icon, UINT event, POINT anchor) const {
    WPARAM wparam = icon.number;
    LPARAM lparam = event;
    if (icon.version >= NOTIFYICON_VERSION_4) {
        wparam = MAKEWPARAM(static_cast<WORD>(anchor.x), static_cast<WORD>(anchor.y));
        lparam = MAKELPARAM(event, icon.number);
    }
    if (delivery_ == Delivery::posted) {
        PostMessageW(icon.window, icon.callback, wparam, lparam);
    } else {
        SendNotifyMessageW(icon.window, icon.callback, wparam, lparam);
    }
}

bool StrictNotificationArea::perform(HWND window, UINT number, TrayGesture gesture, POINT icon_at) {
    for (const TrayInput& input : tray_gesture_inputs(gesture)) {
        if (input.pause.count() > 0) Sleep(static_cast<DWORD>(input.pause.count()));
        // Looked up at each input: the icon can go or change its version in between.
        const auto known = icon(window, number);
        if (!known || known->callback == 0) return false;
        POINT pointer{};
        GetCursorPos(&pointer);
        const POINT anchor = input.at_pointer ? pointer : icon_at;
        const bool keyboard_or_new = input.event == NIN_SELECT || input.event == NIN_KEYSELECT ||
                                     input.event == WM_CONTEXTMENU;
        // For a version-0 icon, only NIN_KEYSELECT and a keyboard WM_CONTEXTMENU (not at the
        // pointer) become a right-button down and up pair; NIN_SELECT and a pointer WM_CONTEXTMENU
        // are dropped.
        if (known->version == 0 && keyboard_or_new) {
            // The oldest behaviour has none of these: the keyboard's choice arrives as a right
            // click, the mouse's clicks only as buttons.
            if (input.event != NIN_KEYSELECT &&
                !(input.event == WM_CONTEXTMENU && !input.at_pointer)) {
                continue;
            }
            deliver(*known, WM_RBUTTONDOWN, anchor);
            deliver(*known, WM_RBUTTONUP, anchor);
            continue;
        }
        // With untold double clicks, the second press arrives as an ordinary WM_LBUTTONDOWN.
        const bool untold =
            input.event == WM_LBUTTONDBLCLK && double_clicks_ == DoubleClicks::untold;
        deliver(*known, untold ? WM_LBUTTONDOWN : input.event, anchor);
    }
    return true;
}

// The lock covers only the clearing. SendNotifyMessageW calls a window procedure on the calling
// thread directly, and a program that re-adds its icon there would lock mutex_ again inside
// notify.
void StrictNotificationArea::restart_taskbar() {
    {
        const std::lock_guard lock(mutex_);
        icons_.clear();
    }
    std::vector<HWND> windows;
    EnumWindows(collect_own_window, reinterpret_cast<LPARAM>(&windows));
    // The registered message number is the same in every process for the same string, so it
    // matches what the program registered.
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    for (const HWND window : windows) SendNotifyMessageW(window, taskbar_created, 0, 0);
}

}  // namespace corvane::testing
