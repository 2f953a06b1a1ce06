// The reference for the Linux tray program's benchmark: a GTK program with a StatusNotifierItem
// (a 16 x 16 pixmap, a tooltip) and a two-entry libdbusmenu menu, registered with the watcher,
// and a main loop; nothing else. Built with the same flags as the program.
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <string>

namespace {

// These are the only properties and methods that the item exports. get_property answers each
// listed property, and method_call answers all four methods.
constexpr char XML[] = R"xml(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/><property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/><property name="Status" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/><property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)xml";

// The name is set in main before it is owned, and watcher_appeared reads it later from the main
// loop, so it must live as long as the loop does.
std::string item_name;
GMainLoop* loop = nullptr;

// Builds the IconPixmap value of type a(iiay), which holds a single 16 x 16 image of 1024 bytes.
GVariant* pixmaps() {
    guint8 argb[16 * 16 * 4];
    // The loop steps four bytes at a time over 1024 bytes, which is 256 pixels, and every pixel
    // gets the same four bytes.
    for (std::size_t i = 0; i < sizeof argb; i += 4) {
        argb[i] = 0xFF;
        argb[i + 1] = 0x1F;
        argb[i + 2] = 0x6F;
        argb[i + 3] = 0xD0;
    }
    // g_variant_new_fixed_array copies `argb`, so the stack buffer may end with the function.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb, sizeof argb, 1);
    // The floating `data` reference is consumed by "@ay", and `one` is consumed in turn by the
    // array.
    GVariant* one = g_variant_new("(ii@ay)", 16, 16, data);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// Each property is produced fresh on every request by comparing the requested name. GDBus takes
// the returned floating value.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GError**, gpointer) {
    const std::string wanted = name;
    if (wanted == "Category") return g_variant_new_string("ApplicationStatus");
    if (wanted == "Id" || wanted == "Title") return g_variant_new_string("minimal tray");
    if (wanted == "Status") return g_variant_new_string("Active");
    if (wanted == "IconPixmap") return pixmaps();
    // The ToolTip structure is (icon name, icon pixmaps, title, description). Here only the title
    // is filled in, and the pixmap array is empty.
    if (wanted == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "",
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                             "minimal tray", "");
    }
    if (wanted == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // This object path must match the one passed to dbusmenu_server_new in main, or the host will
    // not find the menu.
    if (wanted == "Menu") return g_variant_new_object_path("/MenuBar");
    return nullptr;
}

// Every method call gets an empty reply, so callers such as Activate or ContextMenu receive an
// answer instead of waiting for a timeout.
void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// This runs each time the watcher name gains an owner, including at start when one already exists.
// Registration is asynchronous, and its reply is ignored.
void watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer) {
    g_dbus_connection_call(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
}

void quit(DbusmenuMenuitem*, guint, gpointer) {
    g_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return 1;
    // The vtable has no set_property handler, so the exported properties are read-only.
    static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
    // The item is exported at /StatusNotifierItem, the object path that the StatusNotifierItem
    // protocol uses for an item registered by bus name.
    g_dbus_connection_register_object(bus, "/StatusNotifierItem", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);

    DbusmenuServer* server = dbusmenu_server_new("/MenuBar");
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    DbusmenuMenuitem* open = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(open, DBUSMENU_MENUITEM_PROP_LABEL, "Open");
    DbusmenuMenuitem* leave = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(leave, DBUSMENU_MENUITEM_PROP_LABEL, "Quit");
    // Only "Quit" has a handler. Activating "Open" does nothing.
    g_signal_connect(leave, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(quit), nullptr);
    dbusmenu_menuitem_child_append(root, open);
    dbusmenu_menuitem_child_append(root, leave);
    dbusmenu_server_set_root(server, root);

    // The name is unique per process: with pid 4321 it becomes
    // "org.kde.StatusNotifierItem-4321-1".
    item_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    g_bus_own_name_on_connection(bus, item_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, nullptr, nullptr);
    // The watch is set up after the name is assigned, and its callback runs only from the main
    // loop, so item_name is already set when registration happens.
    g_bus_watch_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                   G_BUS_NAME_WATCHER_FLAGS_NONE, watcher_appeared, nullptr,
                                   nullptr, nullptr);
    // The loop is global so that quit() can stop it from the menu's signal.
    loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
