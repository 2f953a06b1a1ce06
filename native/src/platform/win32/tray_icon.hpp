#pragma once

#include "platform/win32/tray_menu.hpp"
#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// What other programs may rely on to find and drive the tray icon: its hidden window's class, the
// icon's number and the callback message that carries mouse events (lParam = the mouse message).
inline constexpr wchar_t TRAY_WINDOW_CLASS[] = L"CorvaneTrayWindow";
inline constexpr UINT TRAY_ICON_NUMBER = 1;
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;

// The notification-area icon with its menu, hosted by a hidden top-level window: top-level so that
// the "TaskbarCreated" broadcast reaches it (message-only windows get no broadcasts).
class TrayHost {
  public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    Status create(TrayIcon icon);
    // Takes the icon out of the notification area; the program does this on its way out.
    void remove();
    bool exists() const { return static_cast<bool>(window_); }

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    void on_mouse(UINT mouse_message);
    void show_menu();
    void restore_after_taskbar_restart();
    bool notify(DWORD action);

    TrayIcon icon_;
    PopupMenu menu_;
    UniqueIcon image_;
    UniqueWindow window_;
    UINT taskbar_created_ = 0;
    bool added_ = false;
};

}  // namespace corvane::shell::win32
