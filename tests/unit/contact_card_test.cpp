#include <gtest/gtest.h>

#include <algorithm>

#include "base/diagnostics.hpp"
#include "card/contact_card.hpp"
#include "core/provider.hpp"
#include "support/fake_shell.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

struct CardFixture : ::testing::Test {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    App app{fake, recorder.actions};
    std::vector<std::string> lines;
    DiagnosticCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(CardFixture, AbsentCardIsCreatedWithItsSettings) {
    show_contact_card(app);
    ASSERT_EQ(fake.created_windows.size(), 1u);
    const auto& w = fake.created_windows[0];
    EXPECT_EQ(w.label, "about");
    EXPECT_EQ(w.title, "Brevant, LLC");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.width, 360);
    EXPECT_EQ(w.height, 468);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.minimizable);
    EXPECT_FALSE(w.maximizable);
    EXPECT_TRUE(w.closable);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.centered);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
    EXPECT_TRUE(w.decorated);
    EXPECT_FALSE(w.skip_taskbar);
    EXPECT_TRUE(lines.empty());
}

TEST_F(CardFixture, OpenCardIsShownRestoredAndFocusedEvenWhenRequestsFail) {
    fake.open_windows = {"about"};
    fake.window_request_error = "window is gone";
    show_contact_card(app);
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"find_webview_window about", "show_window about",
                                        "unminimize_window about", "focus_window about"}));
    EXPECT_TRUE(fake.created_windows.empty());
}

TEST_F(CardFixture, FailedCreationWritesALineAndShowsTheSummaryEachTime) {
    fake.create_window_error = "WebView2Loader.dll could not be loaded";
    show_contact_card(app);
    show_contact_card(app);
    EXPECT_EQ(lines, std::vector<std::string>(
                         2, "contact window failed: WebView2Loader.dll could not be loaded"));
    ASSERT_EQ(fake.message_boxes.size(), 2u);
    EXPECT_EQ(fake.message_boxes[0].title, "Brevant, LLC");
    EXPECT_EQ(fake.message_boxes[0].text, format_contact_summary());
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "create_window about"), 2);
}

TEST_F(CardFixture, ACardLostAfterCreationIsReportedLikeAFailedOne) {
    show_contact_card(app);
    ASSERT_EQ(fake.created_windows.size(), 1u);
    ASSERT_TRUE(fake.created_windows[0].on_failed);
    EXPECT_TRUE(fake.message_boxes.empty());
    fake.created_windows[0].on_failed("the web view's browser process ended");
    EXPECT_EQ(lines, std::vector<std::string>{
                         "contact window failed: the web view's browser process ended"});
    ASSERT_EQ(fake.message_boxes.size(), 1u);
    EXPECT_EQ(fake.message_boxes[0].title, "Brevant, LLC");
    EXPECT_EQ(fake.message_boxes[0].text, format_contact_summary());
    EXPECT_FALSE(fake.exit_status.has_value()) << "the program goes on";
}

}  // namespace
}  // namespace corvane
