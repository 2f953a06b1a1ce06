/*
 * Maps tray menu ids and tray icon mouse events to the application's actions: portal pages,
 * browser links, clipboard copies, the contact card or an exit request.
 */
#include "tray/tray_actions.hpp"

#include "card/contact_card.hpp"
#include "core/provider.hpp"
#include "tray/tray_menu.hpp"

namespace corvane {

void handle_menu_event(const App& app, std::string_view id) {
    const auto& act = app.actions;
    // A failed copy from the tray is silent: the result is deliberately dropped.
    auto copy = [&](std::string_view text) { (void)act.set_clipboard_text(text); };
    // Several ids share one action: both remote-support entries open the same address, and the
    // phone contact line copies the number just as Copy phone does.
    if (id == menu_id::NEW_TICKET) {
        act.launch_portal_page(portal_page(NEW_TICKET_PATH));
    } else if (id == menu_id::MANAGE_TICKETS) {
        act.launch_portal_page(portal_page(TICKETS_PATH));
    } else if (id == menu_id::OPEN_PORTAL) {
        act.open_in_default_browser(PORTAL_URL);
    } else if (id == menu_id::REMOTE_SUPPORT || id == menu_id::CONTACT_REMOTE_SUPPORT) {
        act.open_in_default_browser(REMOTE_SUPPORT_URL);
    } else if (id == menu_id::CONTACT_EMAIL) {
        act.open_in_default_browser(email_link());
    } else if (id == menu_id::CONTACT_WEBSITE) {
        act.open_in_default_browser(WEBSITE_URL);
    } else if (id == menu_id::CONTACT_PHONE || id == menu_id::COPY_PHONE) {
        copy(SUPPORT_PHONE);
    } else if (id == menu_id::COPY_EMAIL) {
        copy(SUPPORT_EMAIL);
    } else if (id == menu_id::COPY_WEBSITE) {
        copy(WEBSITE_URL);
    } else if (id == menu_id::CONTACT_CARD) {
        show_contact_card(app);
    } else if (id == menu_id::QUIT) {
        // Quit only queues exit status 0; the event loop stops once this handler has returned.
        app.shell.request_exit(0);
    }
}

void handle_tray_icon_event(const App& app, const shell::TrayIconEvent& event) {
    // The tray icon is built with menu_on_left_click off, so a left release lands here and opens
    // the ticket list, while a right release is left to the menu.
    if (event.kind == shell::TrayEventKind::click && event.button == shell::MouseButton::left &&
        event.state == shell::ButtonState::up) {
        app.actions.launch_portal_page(portal_page(TICKETS_PATH));
    }
}

}  // namespace corvane
