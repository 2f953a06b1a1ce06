/*
 * Builds a GtkMenu from a MenuEntry tree, recursing into submenus. Each plain item carries its id
 * as object data and sends its "activate" signal to on_activate, which passes the id to on_menu_.
 * The menu is owned through a sunk reference and destroyed with the object.
 */
#include "platform/linux/popup_menu.hpp"

#include <string>

namespace corvane::shell::gtk {
namespace {

constexpr char ENTRY_ID_KEY[] = "corvane-entry-id";

}  // namespace

PopupMenu::PopupMenu(const MenuEntry& root, MenuHandler on_menu)
    : on_menu_(std::move(on_menu)), menu_(GTK_MENU(gtk_menu_new())) {
    // Sinks the floating reference, so menu_ stays alive, unattached, until the destructor.
    g_object_ref_sink(menu_);
    append(GTK_MENU_SHELL(menu_), root.children);
}

PopupMenu::~PopupMenu() {
    // Destroying the menu first also destroys its items, so none can call on_activate with a
    // dangling `this` after the unref.
    gtk_widget_destroy(GTK_WIDGET(menu_));
    g_object_unref(menu_);
}

void PopupMenu::append(GtkMenuShell* shell, const std::vector<MenuEntry>& entries) {
    for (const auto& entry : entries) {
        GtkWidget* item = nullptr;
        if (entry.kind == MenuEntryKind::separator) {
            item = gtk_separator_menu_item_new();
        } else {
            // Labels are shown as written: no mnemonics.
            item = gtk_menu_item_new_with_label(entry.label.c_str());
            gtk_widget_set_sensitive(item, entry.enabled);
        }
        if (entry.kind == MenuEntryKind::submenu) {
            GtkWidget* submenu = gtk_menu_new();
            append(GTK_MENU_SHELL(submenu), entry.children);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        } else if (entry.kind == MenuEntryKind::item) {
            // The id string is freed with g_free when the item is finalized.
            g_object_set_data_full(G_OBJECT(item), ENTRY_ID_KEY, g_strdup(entry.id.c_str()),
                                   g_free);
            // `this` is the signal's user data, which is sound because the items die with the menu
            // in the destructor.
            g_signal_connect(item, "activate", G_CALLBACK(&on_activate), this);
        }
        gtk_widget_show(item);
        gtk_menu_shell_append(shell, item);
    }
}

void PopupMenu::pop_up() {
    // No event started this (a bus call did), so the menu is placed at the pointer by hand.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(menu_, nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void PopupMenu::on_activate(GtkMenuItem* item, gpointer self) noexcept {
    try {
        // Only plain items get an id, so a null id is skipped.
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), ENTRY_ID_KEY));
        auto* menu = static_cast<PopupMenu*>(self);
        if (id != nullptr && menu->on_menu_) menu->on_menu_(id);
    } catch (...) {
        // A handler's failure must not reach GTK; the event is lost.
    }
}

}  // namespace corvane::shell::gtk
