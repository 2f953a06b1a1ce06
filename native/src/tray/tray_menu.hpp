#pragma once

#include <string_view>

#include "core/app_handle.hpp"

namespace corvane {

namespace menu_id {
inline constexpr std::string_view NEW_TICKET = "new_ticket";
inline constexpr std::string_view MANAGE_TICKETS = "manage_tickets";
inline constexpr std::string_view CONTACT = "contact";
inline constexpr std::string_view REMOTE_SUPPORT = "remote_support";
inline constexpr std::string_view OPEN_PORTAL = "open_portal";
inline constexpr std::string_view QUIT = "quit";
inline constexpr std::string_view CONTACT_EMAIL = "contact_email";
inline constexpr std::string_view CONTACT_PHONE = "contact_phone";
inline constexpr std::string_view CONTACT_WEBSITE = "contact_website";
inline constexpr std::string_view CONTACT_REMOTE_SUPPORT = "contact_remote_support";
inline constexpr std::string_view COPY_EMAIL = "copy_email";
inline constexpr std::string_view COPY_PHONE = "copy_phone";
inline constexpr std::string_view COPY_WEBSITE = "copy_website";
inline constexpr std::string_view CONTACT_CARD = "contact_card";
}  // namespace menu_id

inline constexpr std::string_view TRAY_ICON_ID = "main";

// The tray menu, created entry by entry through the shell; the first failure is returned.
Result<shell::MenuEntry> build_tray_menu(const App& app);

// The tray icon with `menu`; "missing default window icon" when the application has none.
Status build_tray_icon(const App& app, shell::MenuEntry menu);

}  // namespace corvane
