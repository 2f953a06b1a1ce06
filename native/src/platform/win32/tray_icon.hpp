#pragma once

#include "platform/win32/win32_api.hpp"

#include <shellapi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/tray_menu.hpp"
#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// What other programs may rely on to find and drive the tray icon: its hidden window's class, the
// icon's number and the callback message that carries its events. The icon asks for the shell's
// fourth notification version: lParam holds the event (a mouse message, NIN_SELECT, NIN_KEYSELECT
// or WM_CONTEXTMENU) with the icon's number above it, wParam the anchor's screen coordinates. A
// shell that refuses that version sends the older form (wParam = the number, lParam = the event),
// which the host understands as well: each message is read in its own layout, since the shell can
// change it (a version asked for and not taken, an icon added again after a taskbar restart). The
// shell tells some gestures more than once (NIN_SELECT after a left release, a double click's
// second release, Enter as two NIN_KEYSELECT); the host makes one activation of each. A double
// click is told as Windows tells it, from press to press within the double-click time and
// rectangle, whether or not the shell sends WM_LBUTTONDBLCLK; keyboard activations are told apart
// by time: what comes within the double-click time of the last activation belongs to it.
inline constexpr wchar_t TRAY_WINDOW_CLASS[] = L"CorvaneTrayWindow";
inline constexpr UINT TRAY_ICON_NUMBER = 1;
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;

// At a slow logon the program can start before the notification area exists, and adding the icon
// fails. The program then keeps running without it and adds it when the taskbar announces itself
// ("TaskbarCreated") or a retry succeeds; only when no taskbar has come for this long does it give
// up, as a start-up failure. The same retry runs whenever the icon is lost later: after a taskbar
// restart (when every tray program adds its icon at once and a busy shell fails or times out on
// some), or when a change of the icon fails. It ends once the shell has the icon and its version;
// giving up then writes a line, and the icon is tried again at the next taskbar restart or start
// of the program.
inline constexpr std::chrono::milliseconds TRAY_WAIT_FOR_TASKBAR = std::chrono::minutes(2);
inline constexpr std::chrono::milliseconds TRAY_RETRY_INTERVAL = std::chrono::seconds(1);

// How the tray host reaches the notification area. Tests put a stand-in for the system call and
// shorter times here.
struct TrayOptions {
    std::function<BOOL(DWORD action, NOTIFYICONDATAW* data)> notify_icon;  // empty: the system's
    std::chrono::milliseconds wait_for_taskbar = TRAY_WAIT_FOR_TASKBAR;
    std::chrono::milliseconds retry_interval = TRAY_RETRY_INTERVAL;
    std::function<UINT()> dpi;  // the notification area's scale; empty: read from the system
};

// The notification-area icon with its menu, hosted by a hidden top-level window: top-level so that
// the "TaskbarCreated" broadcast reaches it (message-only windows get no broadcasts).
class TrayHost {
  public:
    explicit TrayHost(TrayOptions options = {}) : options_(std::move(options)) {}
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Builds the icon's window and adds the icon. When the notification area refuses it, the host
    // keeps trying from the message loop until it takes the icon; `on_give_up` is called with the
    // error once the taskbar has not come within the wait.
    Status create(TrayIcon icon, std::function<void(const std::string& error)> on_give_up = {});
    // Tries the icon again from the message loop if the shell does not have it (a second start of
    // the program, whose user may be looking for it).
    void try_again();
    // Takes the icon out of the notification area; the program does this on its way out.
    void remove();
    bool exists() const { return static_cast<bool>(window_); }

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    struct Press {
        DWORD at;
        POINT where;
        bool activated;  // its release opened something
    };
    void on_notification(UINT event, std::optional<POINT> anchor, POINT pointer, DWORD at,
                         bool sent);
    bool starts_activation(UINT event, UINT previous, DWORD at);
    static bool within_double_click(const Press& first, POINT where, DWORD at);
    void note_press(UINT event, POINT where, DWORD at);
    void after_handler(bool sent, DWORD handler_began);
    void show_menu(std::optional<POINT> anchor, bool from_keyboard);
    void restore_after_taskbar_restart();
    bool add();
    bool place();
    void attempt();
    void lose_icon();
    bool start_retrying();
    void stop_retrying();
    bool update_image();
    void follow_scale();
    bool notify(DWORD action);
    UINT current_dpi() const;

    TrayOptions options_;
    std::function<void(const std::string&)> on_give_up_;
    TrayIcon icon_;
    PopupMenu menu_;
    UniqueIcon image_;
    UniqueWindow window_;
    UINT taskbar_created_ = 0;
    UINT image_dpi_ = 0;
    // Whether the shell has the icon (an add or a change succeeded), and whether it took the
    // fourth version for it since. An add that failed may still have placed it: `asked_` says an
    // add was made at all, so that the way out removes what may be there.
    bool added_ = false;
    bool versioned_ = false;
    bool asked_ = false;
    UINT last_event_ = 0;
    // The last left press that began a click, whether the next left release ends a double click,
    // and when the user last activated the icon.
    std::optional<Press> last_press_;
    bool completing_double_click_ = false;
    std::optional<DWORD> last_activation_;
    // Lets a notification tell whether a handler it called took this host down.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The retry: whether it runs, until when, whether it brings back an icon that was there (it
    // then writes a line when it gives up or succeeds after failures) and whether the icon was
    // ever there (if not, giving up is a start-up failure).
    bool retrying_ = false;
    bool recovering_ = false;
    bool ever_shown_ = false;
    ULONGLONG give_up_at_ = 0;
    int failed_attempts_ = 0;
    std::string last_failure_;
};

}  // namespace corvane::shell::win32
