/*
 * Publishes a tray icon on the session bus as a StatusNotifierItem, with its menu served by the
 * dbusmenu library at MENU_PATH. create builds the menu tree, then waits, by polling, until the
 * menu is exported before it registers the item object and takes a bus name of its own (announce).
 * Registering with the watcher waits for that step: register_with_watcher and announce each check
 * whether the other has already happened, so either order of calls works. Calls from the host
 * become TrayIconEvents, and activated menu entries reach the icon's on_menu with the program's
 * entry id. The destructor undoes all of this, starting with cancelling any registration call
 * still in flight.
 */
#include "platform/linux/status_notifier_item.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include "base/diagnostics.hpp"
#include "platform/linux/launch_environment.hpp"

namespace corvane::shell::gtk {
namespace {

constexpr char ITEM_INTERFACE[] = "org.kde.StatusNotifierItem";
// The program's own id of each menu entry, beside the numeric ids of the menu protocol; custom
// properties carry the vendor's name.
constexpr char ENTRY_ID_PROPERTY[] = "x-brevant-entry-id";
// How often the item looks whether its menu is on the bus yet, and how long it waits for that at
// most (a working machine takes milliseconds) before it shows itself without.
constexpr guint MENU_POLL_MS = 5;
// In microseconds, the unit of g_get_monotonic_time, so on_menu_poll compares a plain difference
// against it. At one poll per 5 ms, that is about 2000 polls before giving up.
constexpr gint64 MENU_WAIT_US = 10 * G_USEC_PER_SEC;

// Every property declared here is answered by a branch in property(); a name without one gets an
// unknown-property error. Every method declared here arrives at on_method_call.
constexpr char ITEM_XML[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed once, on first use, into a function-local static that is kept for the life of the
// process; interfaces[0] is the only interface in ITEM_XML.
GDBusInterfaceInfo* item_interface() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
    return node->interfaces[0];
}

// Menu labels mark a mnemonic with '_'; ours have none, so each '_' is doubled.
std::string menu_label(std::string_view label) {
    // Example: "Save_as" becomes "Save__as", which the host shows as "Save_as" with no underlined
    // key.
    std::string text;
    for (const char c : label) {
        text.push_back(c);
        if (c == '_') text.push_back('_');
    }
    return text;
}

// A new floating empty a(iiay) value, for image properties that have no images; the caller's
// variant or the reply takes it over.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Whether an object with the menu's interface is registered at the menu's path on `bus` (the
// session bus, where the menu library exports it): registering another there is refused then.
bool menu_exported(GDBusConnection* bus) {
    // Probes by trying to register a bare object at MENU_PATH. If that succeeds, nothing was there
    // yet, so the probe is removed at once and the answer is false. Any error other than EXISTS
    // also counts as not exported.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='com.canonical.dbusmenu'/></node>", nullptr);
    GError* error = nullptr;
    const guint probe = g_dbus_connection_register_object(bus, MENU_PATH, node->interfaces[0],
                                                          nullptr, nullptr, nullptr, &error);
    if (probe != 0) {
        g_dbus_connection_unregister_object(bus, probe);
        return false;
    }
    // Takes ownership so that the error is freed on return, after g_error_matches has read it.
    const GErrorPtr owned(error);
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS);
}

// One IconPixmap entry: width, height and the ARGB bytes. The fixed array copies the bytes, so the
// local vector can go when this returns.
GVariant* pixmap(const RgbaImage& image) {
    const auto bytes = argb32_network_order(image);
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    return g_variant_new("(ii@ay)", static_cast<gint32>(image.width),
                         static_cast<gint32>(image.height), data);
}

}  // namespace

// Looks only in the hicolor theme's apps folders at the listed sizes, for a .png or .svg file. It
// searches the user data folder first, then each system data folder, and stops at the first
// regular file it finds. Example: for name "n" and root "/usr/share", the first path tried is
// "/usr/share/icons/hicolor/16x16/apps/n.png".
bool theme_icon_installed(std::string_view name) {
    static constexpr const char* SIZES[] = {"16x16", "22x22",   "24x24",   "32x32",   "48x48",
                                            "64x64", "128x128", "256x256", "scalable"};
    std::vector<std::string> roots{g_get_user_data_dir()};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        roots.emplace_back(*dir);
    }
    for (const auto& root : roots) {
        for (const char* size : SIZES) {
            const std::string base = root + "/icons/hicolor/" + size + "/apps/" + std::string(name);
            for (const char* extension : {".png", ".svg"}) {
                if (g_file_test((base + extension).c_str(), G_FILE_TEST_IS_REGULAR)) return true;
            }
        }
    }
    return false;
}

// Reorders each RGBA pixel to A, R, G, B, the byte order the item protocol gives IconPixmap data.
// Example: bytes 10, 20, 30, 255 become 255, 10, 20, 30. Trailing bytes that do not make a whole
// pixel are dropped, and empty input gives empty output.
std::vector<std::uint8_t> argb32_network_order(const RgbaImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size());
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        out.push_back(image.pixels[i + 3]);
        out.push_back(image.pixels[i]);
        out.push_back(image.pixels[i + 1]);
        out.push_back(image.pixels[i + 2]);
    }
    return out;
}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* bus, const TrayIcon& icon, std::vector<RgbaImage> larger_images,
    std::string item_id, std::function<void(const TrayIconEvent&)> on_event) {
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem());
    // The item holds its own reference, so the connection lives at least as long as the item does.
    item->bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    // Cancelled by the destructor, so that a watcher reply arriving later never touches a freed
    // item.
    item->pending_.reset(g_cancellable_new());
    item->icon_ = icon;
    item->larger_images_ = std::move(larger_images);
    item->item_id_ = std::move(item_id);
    item->on_event_ = std::move(on_event);
    if (theme_icon_installed(THEME_ICON_NAME)) item->icon_name_ = THEME_ICON_NAME;

    // menu_item returns the root with one reference owned by this code; once the server is given
    // the root, that reference is dropped.
    item->menu_server_.reset(dbusmenu_server_new(MENU_PATH));
    DbusmenuMenuitem* root = item->menu_item(icon.menu);
    dbusmenu_server_set_root(item->menu_server_.get(), root);
    g_object_unref(root);
    // The menu library looks the session bus up asynchronously and exports the menu only once
    // that answer is back, which a loaded machine delays. The item shows itself on the bus after
    // its menu: a host reads the item's Menu property and the menu's layout the moment the item
    // appears.
    if (menu_exported(bus)) {
        // The menu is already on the bus, so no timer is needed.
        item->announce();
    } else {
        // The start time lets on_menu_poll give up after MENU_WAIT_US. The source id is kept so
        // the destructor can remove the timer, which holds a raw pointer to the item.
        item->menu_started_ = g_get_monotonic_time();
        item->menu_poll_ = g_timeout_add(MENU_POLL_MS, &on_menu_poll, item.get());
    }
    return item;
}

// Runs every MENU_POLL_MS until the menu is exported or the wait is over. menu_poll_ is cleared
// before returning G_SOURCE_REMOVE, so the destructor does not remove a source GLib has already
// dropped.
gboolean StatusNotifierItem::on_menu_poll(gpointer self) noexcept {
    auto* item = static_cast<StatusNotifierItem*>(self);
    const bool exported = menu_exported(item->bus_.get());
    const bool late = g_get_monotonic_time() - item->menu_started_ > MENU_WAIT_US;
    if (!exported && !late) return G_SOURCE_CONTINUE;
    item->menu_poll_ = 0;
    try {
        if (!exported) {
            write_diagnostic("tray menu not on the session bus after " +
                             std::to_string(MENU_WAIT_US / G_USEC_PER_SEC) +
                             " seconds; the icon is shown without waiting for it");
        }
        item->announce();
    } catch (...) {
    }
    return G_SOURCE_REMOVE;
}

// A failed export still counts as announced: a registration request then gets an immediate false
// answer instead of waiting forever. If register_with_watcher came first, its request is sent from
// here.
void StatusNotifierItem::announce() {
    if (auto shown = export_item(); !shown) {
        write_diagnostic(shown.error());
        failed_ = true;
    }
    announced_ = true;
    if (on_registration_answer_) send_registration();
}

// Only method calls and property reads are handled; every property is read-only, so there is no
// setter. An object_id_ of 0 marks a failed registration.
Status StatusNotifierItem::export_item() {
    static const GDBusInterfaceVTable vtable = {&on_method_call, &on_get_property, nullptr, {}};
    GError* error = nullptr;
    object_id_ = g_dbus_connection_register_object(bus_.get(), ITEM_PATH, item_interface(), &vtable,
                                                   this, nullptr, &error);
    if (object_id_ == 0) return Error{"tray item failed: " + take_error_text(error)};

    // A name of the item's own, in the form hosts expect, so that the watcher can tell when the
    // item goes away. Another process may hold the first (it is made from our process id, which
    // is not unique across containers sharing a bus): then the next number.
    for (int number = 1; number <= 8; ++number) {
        // Example: process 4242 tries "org.kde.StatusNotifierItem-4242-1", then "-2", and so on up
        // to "-8".
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(number);
        const GVariantPtr owned(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
        // A failed call ends the search at once, with no further numbers tried; the object
        // registered above stays until the destructor removes it.
        if (!owned) return Error{"tray item name failed: " + take_error_text(error)};
        guint32 answer = 0;
        g_variant_get(owned.get(), "(u)", &answer);
        // 1: the name is ours now; 4: it already was. 3: another process holds it.
        if (answer == 1 || answer == 4) {
            bus_name_ = name;
            return Ok{};
        }
    }
    // Reached only when all eight names answered that another owner holds them.
    return Error{"tray item name failed: every name for this process is taken"};
}

// Cancelling comes first, so that a pending on_registered sees CANCELLED and returns without using
// the item. The release of the name is sent without waiting for a reply, and the flush pushes that
// message out before the connection may be dropped.
StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(pending_.get());
    if (menu_poll_ != 0) g_source_remove(menu_poll_);
    for (DbusmenuMenuitem* entry : connected_entries_) {
        g_signal_handlers_disconnect_by_data(entry, this);
    }
    if (object_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_id_);
    if (!bus_name_.empty()) {
        g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    }
}

// Builds one entry and its children recursively and returns it with one reference for the caller.
// Child append keeps its own reference, so the loop drops the one from the recursive call. The
// root is the submenu with an empty id and gets no label or properties. Only entries of kind item
// are connected and listed in connected_entries_, so the destructor can disconnect them.
DbusmenuMenuitem* StatusNotifierItem::menu_item(const MenuEntry& entry) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    switch (entry.kind) {
        case MenuEntryKind::separator:
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                           DBUSMENU_CLIENT_TYPES_SEPARATOR);
            return item;
        case MenuEntryKind::submenu:
            for (const auto& child : entry.children) {
                DbusmenuMenuitem* made = menu_item(child);
                dbusmenu_menuitem_child_append(item, made);
                g_object_unref(made);
            }
            if (entry.id.empty()) return item;  // the root
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                           DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
            break;
        case MenuEntryKind::item:
            g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                             G_CALLBACK(&on_menu_activated), this);
            connected_entries_.push_back(item);
            break;
    }
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                   menu_label(entry.label).c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    dbusmenu_menuitem_property_set(item, ENTRY_ID_PROPERTY, entry.id.c_str());
    return item;
}

// Whichever of this and announce runs second sends the request; each call made after announcing
// sends another one.
void StatusNotifierItem::register_with_watcher(std::function<void(bool)> answered) {
    on_registration_answer_ = std::move(answered);
    if (announced_) send_registration();
}

// After a failed export, the answer is false at once, with no call on the bus. NO_AUTO_START keeps
// the bus from starting a watcher that is not running; the answer arrives in on_registered.
void StatusNotifierItem::send_registration() {
    if (failed_) {
        on_registration_answer_(false);
        return;
    }
    g_dbus_connection_call(bus_.get(), WATCHER_NAME, "/StatusNotifierWatcher", WATCHER_NAME,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, pending_.get(),
                           &on_registered, this);
}

// Checked before self is used, because a cancelled call means the item may already be destroyed.
// Otherwise the callback gets true only when the watcher replied.
void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer self) noexcept {
    GError* error = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
    // A cancelled call belongs to an item that is gone.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    auto* item = static_cast<StatusNotifierItem*>(self);
    try {
        if (!reply) write_diagnostic("tray icon registration failed: " + take_error_text(error));
        if (item->on_registration_answer_) item->on_registration_answer_(reply != nullptr);
    } catch (...) {
    }
}

// Any shape other than (s) is ignored. The "&s" token points into parameters and is valid only
// during this call.
void StatusNotifierItem::provide_activation_token(GVariant* parameters) {
    const gchar* token = nullptr;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
        g_variant_get(parameters, "(&s)", &token);
    }
    if (token != nullptr) set_activation_token(token);
}

// Returns a new floating value for each known name, or null, which on_get_property turns into an
// unknown-property error. IconPixmap lists the icon's own image first, then larger_images_ in
// their stored order.
GVariant* StatusNotifierItem::property(const char* name) const {
    const std::string_view wanted = name;
    if (wanted == "Category") return g_variant_new_string("ApplicationStatus");
    if (wanted == "Id") return g_variant_new_string(item_id_.c_str());
    if (wanted == "Title") return g_variant_new_string(icon_.tooltip.c_str());
    if (wanted == "Status") return g_variant_new_string("Active");
    if (wanted == "WindowId") return g_variant_new_int32(0);
    if (wanted == "IconPixmap") {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a(iiay)"));
        g_variant_builder_add_value(&all, pixmap(icon_.image));
        for (const auto& image : larger_images_) g_variant_builder_add_value(&all, pixmap(image));
        return g_variant_builder_end(&all);
    }
    if (wanted == "OverlayIconPixmap" || wanted == "AttentionIconPixmap") return empty_pixmaps();
    if (wanted == "IconName") return g_variant_new_string(icon_name_.c_str());
    if (wanted == "OverlayIconName" || wanted == "AttentionIconName" ||
        wanted == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (wanted == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), icon_.tooltip.c_str(), "");
    }
    // The menu opens on a right click only: a left click is Activate.
    if (wanted == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (wanted == "Menu") return g_variant_new_object_path(MENU_PATH);
    return nullptr;
}

// Called from GLib's C code: a thrown exception is caught here and answered as an unknown
// property.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* name, GError** error,
                                              gpointer self) noexcept {
    try {
        if (GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name)) return value;
    } catch (...) {
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// Every method gets an empty reply. Scroll and ProvideXdgActivationToken produce no event, and the
// x and y arguments are not read. Activate, SecondaryActivate and ContextMenu map to left, middle
// and right clicks, each reported as a click in state up.
void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) noexcept {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // The host's token for the window the coming click opens: it arrives just before the click.
    if (std::string_view(method) == "ProvideXdgActivationToken") {
        try {
            item->provide_activation_token(parameters);
        } catch (...) {
        }
    }
    // Answer first: the handler may start a browser or open a modal box, and the host must not
    // wait for that.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view name = method;
    std::optional<MouseButton> button;
    if (name == "Activate") button = MouseButton::left;
    if (name == "SecondaryActivate") button = MouseButton::middle;
    if (name == "ContextMenu") button = MouseButton::right;
    if (!button || !item->on_event_) return;
    try {
        item->on_event_(
            TrayIconEvent{TrayEventKind::click, *button, ButtonState::up, item->icon_.id});
    } catch (...) {
        // A handler's failure must not reach GLib; the event is lost.
    }
}

// The id is the program's own, from the custom property set in menu_item; an entry without it is
// ignored.
void StatusNotifierItem::on_menu_activated(DbusmenuMenuitem* entry, guint, gpointer self) noexcept {
    try {
        const gchar* id = dbusmenu_menuitem_property_get(entry, ENTRY_ID_PROPERTY);
        auto* item = static_cast<StatusNotifierItem*>(self);
        if (id != nullptr && item->icon_.on_menu) item->icon_.on_menu(id);
    } catch (...) {
    }
}

}  // namespace corvane::shell::gtk
