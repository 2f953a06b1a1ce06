/*
 * Checks the compact JSON text built from the contact record, the string escaping it relies on,
 * and the small address helpers built from the provider constants. Expected values are written out
 * in full, so any change to member order, spacing or escaping fails here. nlohmann::json serves
 * only as an independent parser that confirms the produced text is valid JSON and gives each value
 * back.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/provider.hpp"

namespace corvane {
namespace {

TEST(ContactInfoJson, ShippedRecordIsCompactWithNineMembersInOrder) {
    // The comparison is exact text: there are no spaces after colons or commas, and keys appear in
    // the record's field order.
    EXPECT_EQ(contact_info_json(make_contact_info()),
              R"({"heading":"Brevant, LLC","email":"support@brevant.example",)"
              R"("phone":"800-555-0142","websiteUrl":"https://www.brevant.example",)"
              R"("websiteLabel":"www.brevant.example",)"
              R"("remoteSupportUrl":"https://brevant.remote-assist.example/",)"
              R"("remoteSupportLabel":"Click here","portalUrl":"https://portal.brevant.example",)"
              R"("portalLabel":"portal.brevant.example"})");
}

TEST(ContactInfoJson, EscapesOnlyQuoteBackslashAndControlCharacters) {
    struct Case {
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\dir\)", R"("C:\\dir\\")"},
        {"a/b", R"("a/b")"},
        {"line\nbreak\ttab\rcr\bbs\fff", R"("line\nbreak\ttab\rcr\bbs\fff")"},
        {std::string("nul\x00x\x1f", 6), R"("nul\u0000x\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"Zürich ☎ 😀", "\"Zürich ☎ 😀\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
        // Whatever the value, the record stays valid JSON and gives the value back.
        ContactInfo info = make_contact_info();
        info.heading = c.value;
        info.portalLabel = c.value;
        // Putting the value into both the first and the last member checks escaping at both ends
        // of the object. A size of 9 shows that no value spilled into an extra member.
        const auto parsed = nlohmann::json::parse(contact_info_json(info));
        EXPECT_EQ(parsed["heading"], c.value);
        EXPECT_EQ(parsed["portalLabel"], c.value);
        EXPECT_EQ(parsed.size(), 9u);
    }
}

TEST(ContactInfoJson, KeysFollowFieldOrderWithConstructedValues) {
    // Aggregate initialization follows declaration order, so the distinct short values show that
    // each key is paired with its own field.
    const ContactInfo info{"h", "e", "p", "wu", "wl", "ru", "rl", "pu", "pl"};
    EXPECT_EQ(
        contact_info_json(info),
        R"({"heading":"h","email":"e","phone":"p","websiteUrl":"wu","websiteLabel":"wl",)"
        R"("remoteSupportUrl":"ru","remoteSupportLabel":"rl","portalUrl":"pu","portalLabel":"pl"})");
}

TEST(ProviderConstants, LabelsAreTheirAddressesWithoutScheme) {
    EXPECT_EQ("https://" + std::string(WEBSITE_LABEL), WEBSITE_URL);
    EXPECT_EQ("https://" + std::string(PORTAL_LABEL), PORTAL_URL);
    EXPECT_NE(WEBSITE_URL.back(), '/');
    EXPECT_NE(PORTAL_URL.back(), '/');
    EXPECT_EQ(REMOTE_SUPPORT_URL.back(), '/');
}

TEST(ContactSummary, SevenLinesWithEmptySecondAndFifth) {
    // The summary joins seven lines with single newlines and has no trailing newline. The portal
    // address does not appear in it.
    EXPECT_EQ(format_contact_summary(),
              "Brevant, LLC\n"
              "\n"
              "Email: support@brevant.example\n"
              "Phone: 800-555-0142\n"
              "\n"
              "Website: www.brevant.example\n"
              "Remote Support: Click here (https://brevant.remote-assist.example/)");
}

TEST(Addresses, EmailLinkAndPortalPages) {
    EXPECT_EQ(email_link(), "mailto:support@brevant.example");
    EXPECT_EQ(portal_page(TICKETS_PATH), "https://portal.brevant.example/tickets");
    EXPECT_EQ(portal_page(NEW_TICKET_PATH), "https://portal.brevant.example/tickets/new");
}

}  // namespace
}  // namespace corvane
