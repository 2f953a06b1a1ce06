#pragma once

#include <gtk/gtk.h>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// A GTK popup menu built from an entry tree, for the hosts that ask the program to show its menu
// itself and for the fallback status icon. A chosen entry calls `on_menu` with its id.
class PopupMenu {
  public:
    PopupMenu(const MenuEntry& root, MenuHandler on_menu);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Shows the menu at the pointer.
    void pop_up();
    GtkMenu* menu() const { return menu_; }

  private:
    void append(GtkMenuShell* shell, const std::vector<MenuEntry>& entries);
    static void on_activate(GtkMenuItem* item, gpointer self) noexcept;

    MenuHandler on_menu_;
    GtkMenu* menu_;
};

}  // namespace corvane::shell::gtk
