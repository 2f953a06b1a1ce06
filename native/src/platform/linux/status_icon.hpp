#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The tray icon in the older system tray (XEMBED), for desktops without a StatusNotifier
// watcher. Every button press and release on it arrives as a TrayIconEvent. The icon follows the
// size of the tray's slot, drawn from the program's images (the icon's own and `larger_images`).
class StatusIcon {
  public:
    StatusIcon(const TrayIcon& icon, std::vector<RgbaImage> larger_images,
               std::function<void(const TrayIconEvent&)> on_event,
               std::function<void()> on_embedded);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    void set_visible(bool visible);
    // Whether a system tray shows the icon now.
    bool embedded() const;

  private:
    static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self) noexcept;
    static gboolean on_size(GtkStatusIcon* icon, gint size, gpointer self) noexcept;
    static void on_embedded_changed(GObject*, GParamSpec*, gpointer self) noexcept;

    std::string id_;
    std::string title_;
    std::vector<RgbaImage> images_;  // smallest first
    std::function<void(const TrayIconEvent&)> on_event_;
    std::function<void()> on_embedded_;
    GtkStatusIcon* icon_ = nullptr;
};

// Whether an XEMBED system tray runs on the default screen.
bool system_tray_present();

}  // namespace corvane::shell::gtk
