/*
 * Checks the menu tree build_tray_menu returns, the order in which it asks the shell to create
 * entries, and that it stops at the first refusal. It also checks the tray icon build_tray_icon
 * makes from that menu and the context's default icon, and pins the shipped configuration records.
 * The fixture's App is built on one FakeShell whose context holds a 16x16 test icon.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/app.hpp"
#include "core/configuration.hpp"
#include "support/fake_shell.hpp"
#include "tray/tray_actions.hpp"
#include "tray/tray_menu.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

using shell::MenuEntry;
using shell::MenuEntryKind;

// id/label pairs of one level, "-" for a separator, "label>" for a submenu.
std::vector<std::string> level(const MenuEntry& menu) {
    std::vector<std::string> out;
    // Only direct children are listed, and every listed entry must also be enabled.
    for (const auto& e : menu.children) {
        switch (e.kind) {
            case MenuEntryKind::separator:
                out.push_back("-");
                break;
            case MenuEntryKind::submenu:
                out.push_back(e.id + "=" + e.label + ">");
                break;
            case MenuEntryKind::item:
                out.push_back(e.id + "=" + e.label);
                break;
        }
        EXPECT_TRUE(e.enabled) << e.id;
    }
    return out;
}

struct TrayFixture : ::testing::Test {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    App app{fake, recorder.actions};
    // 16 x 16 pixels at four bytes each is 1024 bytes, all set to 7, which gives a distinct image
    // to compare against.
    shell::RgbaImage icon{16, 16, std::vector<std::uint8_t>(1024, 7)};

    // Only default_icon is set; every other context member keeps its default.
    TrayFixture() { fake.context = shell::AppContext{.default_icon = &icon}; }
};

TEST_F(TrayFixture, MenuTreeHasEveryIdLabelAndPosition) {
    auto menu = build_tray_menu(app);
    ASSERT_TRUE(menu.ok()) << menu.error();
    // At the top level the contact submenu sits third, and one separator comes before Quit.
    EXPECT_EQ(level(menu.value()),
              (std::vector<std::string>{"new_ticket=New Ticket", "manage_tickets=Manage Tickets",
                                        "contact=Contact info>", "remote_support=Remote Support",
                                        "open_portal=Open Portal", "-", "quit=Quit"}));
    EXPECT_EQ(
        level(menu.value().children[2]),
        (std::vector<std::string>{"contact_email=Email: support@brevant.example",
                                  "contact_phone=Phone: 800-555-0142",
                                  "contact_website=Website: www.brevant.example",
                                  "contact_remote_support=Remote Support: Click here", "-",
                                  "copy_email=Copy email", "copy_phone=Copy phone",
                                  "copy_website=Copy website", "contact_card=Show contact card"}));
}

TEST_F(TrayFixture, EntriesAreCreatedInOrderAndTheFirstFailureIsReturned) {
    ASSERT_TRUE(build_tray_menu(app).ok());
    // Creation is bottom-up across 17 calls. The top-level items come first, then the contact
    // items, then the contact separator and its submenu, then the top-level separator. The root
    // submenu, which has no id, is created last.
    const std::vector<std::string> expected_order = {
        "create_menu_entry item new_ticket",
        "create_menu_entry item manage_tickets",
        "create_menu_entry item remote_support",
        "create_menu_entry item open_portal",
        "create_menu_entry item quit",
        "create_menu_entry item contact_email",
        "create_menu_entry item contact_phone",
        "create_menu_entry item contact_website",
        "create_menu_entry item contact_remote_support",
        "create_menu_entry item copy_email",
        "create_menu_entry item copy_phone",
        "create_menu_entry item copy_website",
        "create_menu_entry item contact_card",
        "create_menu_entry separator",
        "create_menu_entry submenu contact",
        "create_menu_entry separator",
        "create_menu_entry submenu"};
    EXPECT_EQ(fake.calls, expected_order);

    // fail_at indexes these zero-based calls: 0 is the first item, 7 contact_website, 13 the
    // contact separator, 14 the contact submenu and 16 the root. The failing call itself is
    // counted, so fail_at + 1 means nothing is created after it.
    for (int fail_at : {0, 7, 13, 14, 16}) {
        shell::FakeShell failing;
        failing.fail_menu_entry_at = fail_at;
        failing.menu_entry_error = "refused #" + std::to_string(fail_at);
        const App failing_app{failing, recorder.actions};
        auto menu = build_tray_menu(failing_app);
        ASSERT_FALSE(menu.ok());
        EXPECT_EQ(menu.error(), "refused #" + std::to_string(fail_at));
        EXPECT_EQ(failing.menu_entries_created, fail_at + 1) << "stops at the first failure";
    }
}

TEST_F(TrayFixture, TrayIconDescription) {
    auto menu = build_tray_menu(app);
    ASSERT_TRUE(menu.ok());
    ASSERT_TRUE(build_tray_icon(app, menu.value()).ok());
    ASSERT_TRUE(fake.tray.has_value());
    EXPECT_EQ(fake.tray->id, "main");
    // menu_on_left_click is false, so a left click goes to the event handler rather than opening
    // the menu.
    EXPECT_EQ(fake.tray->tooltip, "Brevant Corvane Portal");
    EXPECT_EQ(fake.tray->image, icon);
    EXPECT_FALSE(fake.tray->menu_on_left_click);
    EXPECT_EQ(fake.tray->menu, menu.value());

    // The attached handlers are the program's: a left release opens the ticket list, quit exits.
    fake.tray->on_event(
        {shell::TrayEventKind::click, shell::MouseButton::left, shell::ButtonState::up, "main"});
    fake.tray->on_menu("quit");
    EXPECT_EQ(recorder.calls,
              std::vector<std::string>{"launch https://portal.brevant.example/tickets"});
    EXPECT_EQ(fake.exit_status, 0);
}

TEST_F(TrayFixture, TrayIconErrors) {
    fake.no_default_icon = true;
    // The missing icon is reported before any tray creation is tried, so an empty menu is enough
    // here.
    Status missing = build_tray_icon(app, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "missing default window icon");
    EXPECT_FALSE(fake.tray.has_value());

    fake.no_default_icon = false;
    fake.tray_error = "notification area unavailable";
    // A shell refusal of the tray icon is returned with the shell's own message.
    Status refused = build_tray_icon(app, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "notification area unavailable");
}

TEST(Configuration, RecordsAsShipped) {
    // Other instances find each other by this name, so it is the same in every build.
    EXPECT_EQ(APP_IDENTIFIER, "example.brevant.corvane.supporttray");
    EXPECT_EQ(APP_CONFIGURATION.identifier, APP_IDENTIFIER);
    EXPECT_EQ(APP_CONFIGURATION.content_security_policy,
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self'");
    EXPECT_EQ(PACKAGE_METADATA.name, APP_CONFIGURATION.product_name);
    EXPECT_EQ(PACKAGE_METADATA.authors, "Brevant, LLC");
    ASSERT_EQ(CARD_CAPABILITY.windows.size(), 1u);
    EXPECT_EQ(CARD_CAPABILITY.windows[0], "about");
    EXPECT_TRUE(CARD_CAPABILITY.own_origin_only);
    // Operation names must be unique across all groups, not only within one group.
    std::set<std::string_view> names;
    for (const auto& group : CARD_CAPABILITY.groups) {
        for (auto op : group.operations) EXPECT_TRUE(names.insert(op).second) << "duplicate " << op;
    }
}

}  // namespace
}  // namespace corvane
