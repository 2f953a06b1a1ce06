#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// A popup menu built from an entry tree. Entry ids become command numbers: command n is ids[n-1].
struct PopupMenu {
    UniqueMenu menu;
    std::vector<std::string> ids;
};

Result<PopupMenu> build_popup_menu(const MenuEntry& root);

// Shows `popup` at `at` (screen coordinates; nothing: at the pointer) for `owner` and waits until
// it closes. Gives the chosen entry's id, or nothing when the menu was dismissed.
std::optional<std::string> track_popup_menu(HWND owner, const PopupMenu& popup,
                                            std::optional<POINT> at = std::nullopt);

}  // namespace corvane::shell::win32
