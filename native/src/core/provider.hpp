#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The provider this build belongs to. These are the only source of the provider's details.
inline constexpr std::string_view COMPANY_NAME = "Brevant, LLC";
inline constexpr std::string_view APP_TITLE = "Brevant Corvane Portal";
inline constexpr std::string_view SUPPORT_EMAIL = "support@brevant.example";
inline constexpr std::string_view SUPPORT_PHONE = "800-555-0142";
inline constexpr std::string_view WEBSITE_URL = "https://www.brevant.example";
inline constexpr std::string_view WEBSITE_LABEL = "www.brevant.example";
inline constexpr std::string_view REMOTE_SUPPORT_URL = "https://brevant.remote-assist.example/";
inline constexpr std::string_view REMOTE_SUPPORT_LABEL = "Click here";
inline constexpr std::string_view PORTAL_URL = "https://portal.brevant.example";
inline constexpr std::string_view PORTAL_LABEL = "portal.brevant.example";

// Portal page paths, appended directly to PORTAL_URL.
inline constexpr std::string_view TICKETS_PATH = "/tickets";
inline constexpr std::string_view NEW_TICKET_PATH = "/tickets/new";

// The provider's contact details as the contact card page receives them. The fields refer to the
// constants; building one copies nothing.
struct ContactInfo {
    std::string_view heading;
    std::string_view email;
    std::string_view phone;
    std::string_view websiteUrl;
    std::string_view websiteLabel;
    std::string_view remoteSupportUrl;
    std::string_view remoteSupportLabel;
    std::string_view portalUrl;
    std::string_view portalLabel;
};

ContactInfo make_contact_info();

// Compact JSON object with the nine members in field order.
std::string contact_info_json(const ContactInfo& info);

// Seven lines joined by line feeds, no line feed at the end: the fallback message box's text.
std::string format_contact_summary();

// "mailto:" followed by SUPPORT_EMAIL, nothing encoded or added.
std::string email_link();

// PORTAL_URL immediately followed by `path`.
std::string portal_page(std::string_view path);

}  // namespace corvane
