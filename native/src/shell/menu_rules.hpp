#pragma once

#include "shell/shell.hpp"

namespace corvane::shell {

// A menu entry as every backend accepts it: an item needs an id and has no entries of its own, a
// separator carries nothing but its kind, and each item inside a submenu needs an id. Gives the
// entry as the menu keeps it, or why it is refused.
Result<MenuEntry> check_menu_entry(MenuEntry entry);

// Whether `event` on `icon` opens the icon's menu: the release of the right button always does,
// the release of the left button only when the icon asks for it.
bool opens_menu(const TrayIcon& icon, const TrayIconEvent& event);

}  // namespace corvane::shell
