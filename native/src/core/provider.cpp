/*
 * Builds the provider's contact details from the header constants in four forms: the ContactInfo
 * fields, their JSON object, a plain-text summary, and the mailto and portal addresses. None of
 * these functions keeps state, so they can be called in any order.
 */
#include "core/provider.hpp"

#include <array>
#include <utility>

#include "base/json_text.hpp"

namespace corvane {

ContactInfo make_contact_info() {
    // The fields are filled by position, so this list must follow ContactInfo's field order;
    // heading gets COMPANY_NAME.
    return ContactInfo{COMPANY_NAME,         SUPPORT_EMAIL, SUPPORT_PHONE,
                       WEBSITE_URL,          WEBSITE_LABEL, REMOTE_SUPPORT_URL,
                       REMOTE_SUPPORT_LABEL, PORTAL_URL,    PORTAL_LABEL};
}

std::string contact_info_json(const ContactInfo& info) {
    const std::array<std::pair<std::string_view, std::string_view>, 9> members{{
        {"heading", info.heading},
        {"email", info.email},
        {"phone", info.phone},
        {"websiteUrl", info.websiteUrl},
        {"websiteLabel", info.websiteLabel},
        {"remoteSupportUrl", info.remoteSupportUrl},
        {"remoteSupportLabel", info.remoteSupportLabel},
        {"portalUrl", info.portalUrl},
        {"portalLabel", info.portalLabel},
    }};
    std::string out = "{";
    // Keys are written in array order, which gives the documented field order.
    for (const auto& [key, value] : members) {
        // The comma goes before every member except the first. After "{" alone the size is 1, so
        // the first member adds none.
        if (out.size() > 1) out += ',';
        append_json_string(out, key);
        out += ':';
        append_json_string(out, value);
    }
    out += '}';
    return out;
}

std::string format_contact_summary() {
    std::string out;
    out.append(COMPANY_NAME).append("\n\n");
    out.append("Email: ").append(SUPPORT_EMAIL).append("\n");
    out.append("Phone: ").append(SUPPORT_PHONE).append("\n\n");
    out.append("Website: ").append(WEBSITE_LABEL).append("\n");
    out.append("Remote Support: ").append(REMOTE_SUPPORT_LABEL).append(" (");
    out.append(REMOTE_SUPPORT_URL).append(")");
    return out;
}

std::string email_link() {
    return std::string("mailto:").append(SUPPORT_EMAIL);
}

std::string portal_page(std::string_view path) {
    return std::string(PORTAL_URL).append(path);
}

}  // namespace corvane
