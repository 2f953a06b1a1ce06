/*
 * Builds the tray menu by passing every item, separator and submenu through the shell's
 * create_menu_entry, then assembles a two-level tree: a top menu holding a Contact info submenu.
 * build_tray_icon pairs that menu with the default icon and routes its menu choices and mouse
 * events to the tray actions.
 */
#include "tray/tray_menu.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/provider.hpp"
#include "tray/tray_actions.hpp"

namespace corvane {
namespace {

using shell::MenuEntry;
using shell::MenuEntryKind;

MenuEntry item(std::string_view id, std::string label) {
    // Every item is enabled and has no children, which is what the menu rules require of an item.
    return MenuEntry{MenuEntryKind::item, std::string(id), std::move(label), true, {}};
}

MenuEntry separator() {
    return MenuEntry{MenuEntryKind::separator, "", "", true, {}};
}

std::string compose(std::string_view prefix, std::string_view value) {
    return std::string(prefix).append(value);
}

}  // namespace

Result<MenuEntry> build_tray_menu(const App& app) {
    auto& shell = app.shell;
    // Creation order decides which error is reported; the order shown is that of the lists below.
    const std::vector<MenuEntry> entries = {
        item(menu_id::NEW_TICKET, "New Ticket"),
        item(menu_id::MANAGE_TICKETS, "Manage Tickets"),
        item(menu_id::REMOTE_SUPPORT, "Remote Support"),
        item(menu_id::OPEN_PORTAL, "Open Portal"),
        item(menu_id::QUIT, "Quit"),
        item(menu_id::CONTACT_EMAIL, compose("Email: ", SUPPORT_EMAIL)),
        item(menu_id::CONTACT_PHONE, compose("Phone: ", SUPPORT_PHONE)),
        item(menu_id::CONTACT_WEBSITE, compose("Website: ", WEBSITE_LABEL)),
        item(menu_id::CONTACT_REMOTE_SUPPORT, "Remote Support: Click here"),
        item(menu_id::COPY_EMAIL, "Copy email"),
        item(menu_id::COPY_PHONE, "Copy phone"),
        item(menu_id::COPY_WEBSITE, "Copy website"),
        item(menu_id::CONTACT_CARD, "Show contact card"),
    };
    std::vector<MenuEntry> made;
    for (const auto& wanted : entries) {
        auto entry = shell.create_menu_entry(wanted);
        // The first refusal stops the build, and the entries already made are dropped with it.
        if (!entry) return Error{entry.error()};
        made.push_back(std::move(entry).value());
    }
    // These names index `made` and must stay in the order of `entries`. For example, EMAIL is 5,
    // the sixth entry, which is the contact email item.
    enum {
        NEW_TICKET,
        MANAGE,
        REMOTE,
        PORTAL,
        QUIT,
        EMAIL,
        PHONE,
        WEBSITE,
        REMOTE_LINE,
        COPY_EMAIL,
        COPY_PHONE,
        COPY_WEBSITE,
        CARD
    };

    auto submenu_separator = shell.create_menu_entry(separator());
    if (!submenu_separator) return Error{submenu_separator.error()};
    // The submenu's children are the entries as the shell returned them, not the wanted ones.
    auto submenu = shell.create_menu_entry(MenuEntry{
        MenuEntryKind::submenu,
        std::string(menu_id::CONTACT),
        "Contact info",
        true,
        {made[EMAIL], made[PHONE], made[WEBSITE], made[REMOTE_LINE], submenu_separator.value(),
         made[COPY_EMAIL], made[COPY_PHONE], made[COPY_WEBSITE], made[CARD]}});
    if (!submenu) return Error{submenu.error()};

    auto top_separator = shell.create_menu_entry(separator());
    if (!top_separator) return Error{top_separator.error()};
    // The top menu is a submenu entry with an empty id and label. It holds Contact info between
    // Manage Tickets and Remote Support, and the separator just above Quit.
    auto menu = shell.create_menu_entry(
        MenuEntry{MenuEntryKind::submenu,
                  "",
                  "",
                  true,
                  {made[NEW_TICKET], made[MANAGE], std::move(submenu).value(), made[REMOTE],
                   made[PORTAL], top_separator.value(), made[QUIT]}});
    if (!menu) return Error{menu.error()};
    return std::move(menu).value();
}

Status build_tray_icon(const App& app, shell::MenuEntry menu) {
    const shell::RgbaImage* icon = app.shell.default_window_icon();
    // Without a default icon no tray icon is made, and the menu passed in goes unused.
    if (icon == nullptr) return Error{"missing default window icon"};
    // menu_on_left_click is false, so a left click reaches on_event instead of opening the menu.
    // Each handler captures its own copy of app.
    shell::TrayIcon tray{
        .id = std::string(TRAY_ICON_ID),
        .image = *icon,
        .tooltip = std::string(APP_TITLE),
        .menu = std::move(menu),
        .menu_on_left_click = false,
        .on_menu = [app](std::string_view id) { handle_menu_event(app, id); },
        .on_event =
            [app](const shell::TrayIconEvent& event) { handle_tray_icon_event(app, event); },
    };
    return app.shell.create_tray_icon(std::move(tray));
}

}  // namespace corvane
