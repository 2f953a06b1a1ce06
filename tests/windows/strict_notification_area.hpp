#pragma once

// A notification area as strict as Windows' own, behind the tray host's notification hook. Wine's
// is kinder than Windows in ways a tray program can depend on without noticing; this one keeps to
// what Microsoft documents for Shell_NotifyIcon and NOTIFYICONDATAW and what programs meet on real
// Windows 10 and 11:
// - an icon is known by its window and number; adding one it has fails, and so does changing,
//   removing or focusing one it has not;
// - every add forgets the icon's version: until the program asks again, it gets the old message
//   layout and no keyboard notifications;
// - with the fourth version the standard tooltip shows only when the add or change that set it
//   carried NIF_SHOWTIP;
// - input comes in the version's layout (the fourth: the event in LOWORD(lParam), the number in
//   HIWORD(lParam), the anchor in wParam), gesture by gesture as the shell sends it;
// - a restarted taskbar has forgotten every icon and says so with "TaskbarCreated";
// - a busy shell fails requests or times out on them, sometimes after it carried them out (right
//   after "TaskbarCreated" every tray program adds its icon at once): a test plans such faults;
// - some shells send no WM_LBUTTONDBLCLK to tray icons, only a second press.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {

class StrictNotificationArea {
  public:
    // How the notifications reach the program: posted, so that the program can read their time
    // from the message, or sent without waiting (SendNotifyMessage), which carries no time.
    enum class Delivery { posted, sent };
    // Whether the second press of a double click comes as WM_LBUTTONDBLCLK or as a press.
    enum class DoubleClicks { told, untold };

    explicit StrictNotificationArea(Delivery delivery = Delivery::posted,
                                    DoubleClicks double_clicks = DoubleClicks::told)
        : delivery_(delivery), double_clicks_(double_clicks) {}

    // How a busy shell lets a request down: it fails and does nothing, or it carries the request
    // out and still reports a time-out. Both report ERROR_TIMEOUT.
    enum class Fault { fails, times_out_after_doing_it };
    static constexpr int EVERY_ONE = 1 << 30;
    // The next `count` requests of `action` (NIM_ADD, NIM_SETVERSION …) meet `fault`; planned
    // faults of one action are met in the order planned.
    void fail_next(DWORD action, int count, Fault fault);
    // The shell is no longer busy: no planned fault is met any more.
    void clear_faults();

    // What the tray host calls instead of Shell_NotifyIconW.
    BOOL notify(DWORD action, const NOTIFYICONDATAW* data);
    std::function<BOOL(DWORD, NOTIFYICONDATAW*)> hook() {
        return [this](DWORD action, NOTIFYICONDATAW* data) { return notify(action, data); };
    }

    struct Icon {
        HWND window = nullptr;
        UINT number = 0;
        UINT callback = 0;  // 0: none given, the icon sends nothing
        UINT version = 0;
        bool show_tip = false;
        std::optional<std::wstring> tip;
    };
    std::optional<Icon> icon(HWND window, UINT number) const;
    std::size_t icon_count() const;
    // What a user hovering over the icon sees: its tooltip, or nothing.
    std::optional<std::wstring> hover(HWND window, UINT number) const;
    // How often a program gave the focus back to the area (NIM_SETFOCUS on a known icon).
    int focus_returns() const;
    // Every request in order, for checks of what the program asked.
    std::vector<DWORD> requests() const;

    // Sends the gesture's notifications to the icon as the shell does, the mouse's anchored at the
    // pointer and the keyboard's at `icon_at`. Gives false when there is no such icon to send to.
    bool perform(HWND window, UINT number, TrayGesture gesture, POINT icon_at);
    // The taskbar restarts: every icon is forgotten and every top-level window of this process is
    // told.
    void restart_taskbar();

  private:
    struct PlannedFault {
        DWORD action;
        int count;
        Fault fault;
    };
    Icon* find(HWND window, UINT number);
    std::optional<Fault> take_fault(DWORD action);
    bool carry_out(DWORD action, const NOTIFYICONDATAW& data);
    void deliver(const Icon& icon, UINT event, POINT anchor) const;

    Delivery delivery_;
    DoubleClicks double_clicks_;
    std::vector<PlannedFault> faults_;
    mutable std::mutex mutex_;
    std::vector<Icon> icons_;
    std::vector<DWORD> requests_;
    int focus_returns_ = 0;
};

}  // namespace corvane::testing
