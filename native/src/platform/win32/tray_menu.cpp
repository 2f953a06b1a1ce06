/*
 * Turns a tree of menu entries into a popup menu and shows it. build_popup_menu appends entries
 * depth-first and gives each command entry the next command number, recording its id so that
 * number n maps back to ids[n-1]. Each submenu is filled before it is attached to its parent.
 * track_popup_menu shows the menu, waits for it to close and maps the returned command number back
 * to an entry's id.
 */
#include "platform/win32/tray_menu.hpp"

#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

// Labels are shown as written: "&" would otherwise mark a mnemonic.
std::wstring menu_label(std::string_view label) {
    std::wstring text;
    for (const wchar_t c : to_utf16(label)) {
        text.push_back(c);
        // Doubling each ampersand draws one literal ampersand, so "Save & Quit" is given as "Save
        // && Quit".
        if (c == L'&') text.push_back(L'&');
    }
    return text;
}

Status append_entries(HMENU menu, const std::vector<MenuEntry>& entries,
                      std::vector<std::string>& ids) {
    for (const auto& entry : entries) {
        const UINT state = entry.enabled ? MF_ENABLED : MF_GRAYED;
        if (entry.kind == MenuEntryKind::separator) {
            if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) {
                return Error{"menu separator failed: " + last_error_text()};
            }
        } else if (entry.kind == MenuEntryKind::submenu) {
            // If filling or attaching the submenu fails, UniqueMenu destroys it on return.
            // Ownership is released only once the parent holds it.
            UniqueMenu submenu(CreatePopupMenu());
            if (!submenu) return Error{"submenu failed: " + last_error_text()};
            if (const Status inner = append_entries(submenu.get(), entry.children, ids); !inner) {
                return inner;
            }
            const std::wstring label = menu_label(entry.label);
            if (!AppendMenuW(menu, MF_POPUP | MF_STRING | state,
                             reinterpret_cast<UINT_PTR>(submenu.get()), label.c_str())) {
                return Error{"submenu failed: " + last_error_text()};
            }
            (void)submenu.release();  // now destroyed together with `menu`
        } else {
            ids.push_back(entry.id);
            const std::wstring label = menu_label(entry.label);
            // The id is pushed first, so the command number equals ids.size() and starts at 1.
            // Zero stays free for a dismissed menu.
            if (!AppendMenuW(menu, MF_STRING | state, ids.size(), label.c_str())) {
                return Error{"menu item failed: " + last_error_text()};
            }
        }
    }
    return Ok{};
}

}  // namespace

// Only the root's children are used; its own label and kind are ignored.
Result<PopupMenu> build_popup_menu(const MenuEntry& root) {
    PopupMenu popup;
    popup.menu.reset(CreatePopupMenu());
    if (!popup.menu) return Error{"menu failed: " + last_error_text()};
    if (const Status built = append_entries(popup.menu.get(), root.children, popup.ids); !built) {
        return Error{built.error()};
    }
    return popup;
}

std::optional<std::string> track_popup_menu(HWND owner, const PopupMenu& popup,
                                            std::optional<POINT> anchor) {
    POINT at{};
    if (anchor) {
        at = *anchor;
    } else {
        GetCursorPos(&at);
    }
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // TPM_RETURNCMD makes the call return the chosen command instead of posting it. The alignment
    // follows the system's menu-drop setting.
    const UINT flags =
        TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY |
        (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const BOOL command = TrackPopupMenuEx(popup.menu.get(), flags, at.x, at.y, owner, nullptr);
    // Lets the next click on the icon open the menu again at once (a known quirk of popup menus
    // owned by a background window).
    PostMessageW(owner, WM_NULL, 0, 0);
    // Zero (dismissed) or a number outside the recorded ids gives nothing.
    if (command <= 0 || static_cast<std::size_t>(command) > popup.ids.size()) return std::nullopt;
    return popup.ids[static_cast<std::size_t>(command) - 1];
}

}  // namespace corvane::shell::win32
