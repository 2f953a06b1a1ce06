#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/glib_handles.hpp"
#include "shell/shell.hpp"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace corvane::shell::gtk {

inline constexpr char WATCHER_NAME[] = "org.kde.StatusNotifierWatcher";
inline constexpr char ITEM_PATH[] = "/StatusNotifierItem";
inline constexpr char MENU_PATH[] = "/MenuBar";

// The tray icon as a StatusNotifierItem on the session bus, with its menu exported through
// libdbusmenu from the same entry tree. The host's calls arrive as TrayIconEvents (Activate is the
// left button's release, SecondaryActivate the middle one's, ContextMenu the right one's); a click
// on a menu entry calls the menu handler with the entry's id.
class StatusNotifierItem {
  public:
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Exports the menu, and once the menu is on the bus (right away or a moment later, in the main
    // loop) the item under a bus name of its own; both stay until destruction. Should the item
    // fail to show itself then, one line says why and every registration is answered "not taken".
    static Result<std::unique_ptr<StatusNotifierItem>> create(
        GDBusConnection* bus, const TrayIcon& icon, std::vector<RgbaImage> larger_images,
        std::string item_id, std::function<void(const TrayIconEvent&)> on_event);

    // Asks the watcher to show the item, once the item is on the bus; `answered` learns whether
    // the watcher took it (a refusal is also written as one line). Not called once the item is
    // gone.
    void register_with_watcher(std::function<void(bool registered)> answered);
    const std::string& bus_name() const { return bus_name_; }

  private:
    StatusNotifierItem() = default;
    DbusmenuMenuitem* menu_item(const MenuEntry& entry);
    void announce();
    Status export_item();
    void send_registration();
    static gboolean on_menu_poll(gpointer self) noexcept;
    GVariant* property(const char* name) const;
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) noexcept;
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer self) noexcept;
    static void on_menu_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self) noexcept;
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self) noexcept;
    void provide_activation_token(GVariant* parameters);

    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> pending_;
    std::string bus_name_;
    std::string item_id_;
    TrayIcon icon_;
    std::vector<RgbaImage> larger_images_;  // offered beside the icon's own image
    std::function<void(const TrayIconEvent&)> on_event_;
    std::string icon_name_;  // the icon's name in the desktop's theme, where it is installed
    std::function<void(bool)> on_registration_answer_;
    guint object_id_ = 0;
    GObjectPtr<DbusmenuServer> menu_server_;
    guint menu_poll_ = 0;      // looks for the menu on the bus until it is there
    gint64 menu_started_ = 0;  // when that began
    bool announced_ = false;   // the item is on the bus, or has said why not
    bool failed_ = false;
    // The menu's entries that call back into this item, parted from it before it goes: the menu
    // library may still deliver an event it has queued.
    std::vector<DbusmenuMenuitem*> connected_entries_;
};

// The name under which the Debian package installs the icon in the hicolor theme.
inline constexpr char THEME_ICON_NAME[] = "brevant-portal-tray";

// Whether an icon named `name` is installed in the hicolor theme of the user's or the system's
// data folders: a host finds it there by name and draws it at any size.
bool theme_icon_installed(std::string_view name);

// The image as the item's pixmap: ARGB32 in network byte order, rows top to bottom.
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image);

}  // namespace corvane::shell::gtk
