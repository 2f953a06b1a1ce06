#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The tray icon in the older system tray (XEMBED), for desktops without a StatusNotifier
// watcher. Every button press and release on it arrives as a TrayIconEvent.
class StatusIcon {
  public:
    StatusIcon(const TrayIcon& icon, std::function<void(const TrayIconEvent&)> on_event);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    void set_visible(bool visible);

  private:
    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) noexcept;

    std::string id_;
    std::function<void(const TrayIconEvent&)> on_event_;
    GtkStatusIcon* icon_ = nullptr;
};

// Whether an XEMBED system tray runs on the default screen.
bool system_tray_present();

}  // namespace corvane::shell::gtk
