#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/popup_menu.hpp"
#include "platform/linux/status_icon.hpp"
#include "platform/linux/status_notifier_item.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The tray icon on a Linux desktop: a StatusNotifierItem, registered with the watcher whenever one
// appears (the desktop's panel restarting included); while no watcher exists, an icon in the older
// system tray stands in. With neither, the program runs on and its icon shows once a host starts.
class TrayHost {
  public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // `bus` may be null (no session bus): then only the system tray icon is tried.
    Status create(TrayIcon icon, GDBusConnection* bus, std::string item_id);
    void remove();

  private:
    void on_event(const TrayIconEvent& event);
    void show_fallback();
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                    gpointer self) noexcept;
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept;

    TrayIcon icon_;
    std::unique_ptr<PopupMenu> popup_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<StatusIcon> fallback_;
    guint watch_ = 0;
    bool created_ = false;
};

}  // namespace corvane::shell::gtk
