/*
 * Drives handle_menu_event and handle_tray_icon_event with a fresh FakeShell and RecordingActions
 * per case, recording both action callbacks and shell calls. Menu ids must match exactly, so case
 * changes, a trailing space, the submenu id "contact" and the empty id do nothing. A tray click
 * reaches only launch_portal_page, and only a left release makes it. A refused clipboard copy
 * produces no shell call and no message box.
 */
#include <gtest/gtest.h>

#include "support/fake_shell.hpp"
#include "tray/tray_actions.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

using shell::ButtonState;
using shell::MouseButton;
using shell::TrayEventKind;

TEST(MenuEvents, EveryIdDoesExactlyItsAction) {
    struct Case {
        std::string id;
        std::vector<std::string> actions;
        std::vector<std::string> shell_calls;
    };
    // Portal pages go through launch_portal_page ("launch"), while the mail, website and remote
    // support addresses go to open_in_default_browser ("open"). contact_phone copies the number
    // just as copy_phone does. copy_website copies the full URL, not the label. contact_card asks
    // the shell for the "about" window before creating one.
    const Case cases[] = {
        {"new_ticket", {"launch https://portal.brevant.example/tickets/new"}, {}},
        {"manage_tickets", {"launch https://portal.brevant.example/tickets"}, {}},
        {"open_portal", {"open https://portal.brevant.example"}, {}},
        {"remote_support", {"open https://brevant.remote-assist.example/"}, {}},
        {"contact_remote_support", {"open https://brevant.remote-assist.example/"}, {}},
        {"contact_email", {"open mailto:support@brevant.example"}, {}},
        {"contact_website", {"open https://www.brevant.example"}, {}},
        {"contact_phone", {"copy 800-555-0142"}, {}},
        {"copy_phone", {"copy 800-555-0142"}, {}},
        {"copy_email", {"copy support@brevant.example"}, {}},
        {"copy_website", {"copy https://www.brevant.example"}, {}},
        {"contact_card", {}, {"find_webview_window about", "create_window about"}},
        {"quit", {}, {"request_exit 0"}},
        {"Quit", {}, {}},
        {"NEW_TICKET", {}, {}},
        {"copy_email ", {}, {}},
        {"contact", {}, {}},
        {"", {}, {}},
    };
    // Fresh objects per case keep calls from one id out of the next case.
    for (const auto& c : cases) {
        shell::FakeShell fake;
        testing::RecordingActions recorder;
        handle_menu_event(App{fake, recorder.actions}, c.id);
        EXPECT_EQ(recorder.calls, c.actions) << "id '" << c.id << "'";
        EXPECT_EQ(fake.calls, c.shell_calls) << "id '" << c.id << "'";
    }
}

TEST(MenuEvents, FailedTrayCopyIsSilent) {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    // With clipboard_error set, set_clipboard_text returns that Error after recording the attempt.
    recorder.clipboard_error =
        "The native clipboard is not accessible due to being held by another party.";
    // The copy is still attempted once, and the failure is neither retried nor shown.
    handle_menu_event(App{fake, recorder.actions}, "copy_phone");
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"copy 800-555-0142"});
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(fake.message_boxes.empty());
}

TEST(TrayIconEvents, OnlyALeftReleaseOpensTheTicketList) {
    struct Case {
        shell::TrayIconEvent event;
        bool opens;
    };
    // Only a click with the left button up opens the list. The right button, presses, double
    // clicks, enter, move and leave are all ignored.
    const Case cases[] = {
        {{TrayEventKind::click, MouseButton::left, ButtonState::up, "main"}, true},
        {{TrayEventKind::click, MouseButton::left, ButtonState::down, "main"}, false},
        {{TrayEventKind::click, MouseButton::right, ButtonState::up, "main"}, false},
        {{TrayEventKind::click, MouseButton::right, ButtonState::down, "main"}, false},
        {{TrayEventKind::click, MouseButton::middle, ButtonState::up, "main"}, false},
        {{TrayEventKind::double_click, MouseButton::left, ButtonState::up, "main"}, false},
        {{TrayEventKind::enter, MouseButton::left, ButtonState::up, "main"}, false},
        {{TrayEventKind::move, MouseButton::left, ButtonState::up, "main"}, false},
        {{TrayEventKind::leave, MouseButton::left, ButtonState::up, "main"}, false},
    };
    for (const auto& c : cases) {
        shell::FakeShell fake;
        testing::RecordingActions recorder;
        handle_tray_icon_event(App{fake, recorder.actions}, c.event);
        const std::vector<std::string> expected =
            c.opens ? std::vector<std::string>{"launch https://portal.brevant.example/tickets"}
                    : std::vector<std::string>{};
        // The enums are printed as integers to identify the failing case.
        EXPECT_EQ(recorder.calls, expected)
            << static_cast<int>(c.event.kind) << "/" << static_cast<int>(c.event.button) << "/"
            << static_cast<int>(c.event.state);
        // No tray icon event makes any shell call.
        EXPECT_TRUE(fake.calls.empty());
    }
}

}  // namespace
}  // namespace corvane
