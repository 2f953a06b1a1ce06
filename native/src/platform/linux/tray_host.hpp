#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/popup_menu.hpp"
#include "platform/linux/status_icon.hpp"
#include "platform/linux/status_notifier_item.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The tray icon on a Linux desktop: a StatusNotifierItem, registered with the watcher whenever one
// appears (the desktop's panel restarting included). Until a watcher has taken the item and says a
// host draws it, an icon in the older system tray (XEMBED) stands in, so that a watcher that
// refuses the item or has no host never leaves the user without an icon. With neither, one line
// says the program waits for a tray, and one more when a tray has appeared.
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
    void on_registration_answer(bool registered);
    void read_host_registered();
    // Shows or hides the stand-in after a change; `settled` when no answer is awaited any more.
    void update(bool settled);
    void tell_shown();
    void on_stand_in_embedded();
    static void on_host_read(GObject* bus, GAsyncResult* result, gpointer self) noexcept;
    static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* signal, GVariant*, gpointer self) noexcept;
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                    gpointer self) noexcept;
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept;

    TrayIcon icon_;
    std::vector<RgbaImage> larger_images_;  // beside the icon's own, for larger slots
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> pending_;
    std::unique_ptr<PopupMenu> popup_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<StatusIcon> fallback_;
    guint watch_ = 0;
    guint host_signals_ = 0;
    bool registered_ = false;       // the present watcher took the item
    bool host_registered_ = false;  // and says a host draws its items
    bool told_waiting_ = false;     // each line is said once in the program's life
    bool told_shown_ = false;
    bool created_ = false;
};

// The line for a desktop with no tray (yet): at login the panel often starts after the program.
inline constexpr char WAITING_FOR_TRAY_LINE[] =
    "no tray to show the icon yet: this desktop runs no StatusNotifier host and no system tray "
    "(on GNOME, the AppIndicator extension adds one); the program runs on and shows the icon "
    "when a tray appears, and starting it again opens the ticket list";
// The line once a tray has appeared after that.
inline constexpr char TRAY_APPEARED_LINE[] = "a tray has appeared: the tray icon is shown";

}  // namespace corvane::shell::gtk
