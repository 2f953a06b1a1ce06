/*
 * Checks menu entries against the rules every backend shares and decides which tray icon event
 * opens the icon's menu. Both are free functions with no state.
 */
#include "shell/menu_rules.hpp"

namespace corvane::shell {

Result<MenuEntry> check_menu_entry(MenuEntry entry) {
    switch (entry.kind) {
        case MenuEntryKind::item:
            if (entry.id.empty()) return Error{"a menu entry needs an id"};
            if (!entry.children.empty()) return Error{"a menu entry has no entries of its own"};
            break;
        case MenuEntryKind::separator:
            // A separator is normalised, not refused: any id, label or children it was given are
            // dropped, so the kept entry can differ from the one passed in.
            entry.id.clear();
            entry.label.clear();
            entry.children.clear();
            break;
        case MenuEntryKind::submenu:
            // Only direct children that are items are checked; separators and nested submenus
            // inside are not looked into here.
            for (const auto& child : entry.children) {
                if (child.kind == MenuEntryKind::item && child.id.empty()) {
                    return Error{"a menu entry needs an id"};
                }
            }
            break;
    }
    return entry;
}

bool opens_menu(const TrayIcon& icon, const TrayIconEvent& event) {
    if (event.kind != TrayEventKind::click || event.state != ButtonState::up) return false;
    return event.button == MouseButton::right ||
           (event.button == MouseButton::left && icon.menu_on_left_click);
}

}  // namespace corvane::shell
