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
// which the host understands as well. The shell tells some gestures more than once (NIN_SELECT
// after a left release, a double click's second release, Enter as two NIN_KEYSELECT); the host
// makes one activation of each, told apart by time: what comes within the system's double-click
// time of the last activation belongs to it.
inline constexpr wchar_t TRAY_WINDOW_CLASS[] = L"CorvaneTrayWindow";
inline constexpr UINT TRAY_ICON_NUMBER = 1;
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;

// At a slow logon the program can start before the notification area exists, and adding the icon
// fails. The program then keeps running without it and adds it when the taskbar announces itself
// ("TaskbarCreated") or a retry succeeds; only when no taskbar has come for this long does it give
// up, as a start-up failure.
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
    // Takes the icon out of the notification area; the program does this on its way out.
    void remove();
    bool exists() const { return static_cast<bool>(window_); }

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    void on_notification(UINT event, std::optional<POINT> anchor, DWORD at, bool sent);
    bool starts_activation(UINT event, DWORD at);
    void show_menu(std::optional<POINT> anchor, bool from_keyboard);
    void restore_after_taskbar_restart();
    bool add();
    void retry_add();
    void stop_retrying();
    void on_added();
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
    bool added_ = false;
    bool version_4_ = false;
    UINT last_event_ = 0;
    // When the user last activated the icon (tick count), and whether the next left release
    // completes a double click.
    std::optional<DWORD> last_activation_;
    bool completing_double_click_ = false;
    // Lets a notification tell whether a handler it called took this host down.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool retrying_ = false;
    ULONGLONG give_up_at_ = 0;
    std::string last_failure_;
};

}  // namespace corvane::shell::win32
