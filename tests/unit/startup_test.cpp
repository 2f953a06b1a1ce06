/*
 * Runs run_app against FakeShell and RecordingActions, checking the order of shell calls, the exit
 * status and the diagnostic lines. The runs cover a normal start, Quit, second-instance handover,
 * login-start failure and each startup failure point. StartupSteps lets a case replace the context
 * thread or the context maker, while shell failures are set on the fake. In every failure case the
 * status is EXIT_STARTUP_FAILURE, exactly one line is written and no tray icon is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/diagnostics.hpp"
#include "card/asset_table.hpp"
#include "core/configuration.hpp"
#include "support/fake_shell.hpp"
#include "tray/default_icon.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

struct StartupFixture : ::testing::Test {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    std::vector<std::string> lines;
    DiagnosticCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};
};

// Every start begins with these four registrations, even one that fails before build. The
// single-instance registration carries APP_IDENTIFIER.
const std::vector<std::string> REGISTRATIONS = {
    "register_single_instance example.brevant.corvane.supporttray",
    "register_login_start",
    "register_commands",
    "register_setup",
};

// Returns head followed by tail. head is taken by value, so the caller's vector, such as
// REGISTRATIONS, is left unchanged.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(StartupFixture, NormalStartRegistersBuildsRunsAndSetsUpInOrder) {
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    // Only the first eight calls are compared exactly, because more menu entries are created after
    // the first one. The tray icon is the last call, and login start is enabled after run and
    // before any menu entry.
    ASSERT_GE(fake.calls.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin(), fake.calls.begin() + 8),
              with(REGISTRATIONS,
                   {"build", "run", "enable_login_start", "create_menu_entry item new_ticket"}));
    EXPECT_EQ(fake.calls.back(), "create_tray_icon main");
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(fake.context.has_value());
    // The shell is handed the program's own records, not copies or other tables.
    EXPECT_EQ(fake.context->package, &PACKAGE_METADATA);
    EXPECT_EQ(fake.context->default_icon, &default_window_icon());
    EXPECT_TRUE(fake.created_windows.empty()) << "no window at start";
}

TEST_F(StartupFixture, QuitFromTheMenuEndsWithStatusZero) {
    // while_running is invoked while the fake's loop runs. The Quit menu id ends in request_exit
    // 0, and run_app still returns 0.
    fake.while_running = [](shell::FakeShell& shell) { shell.tray->on_menu("quit"); };
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    EXPECT_EQ(fake.calls.back(), "request_exit 0");
}

TEST_F(StartupFixture, SecondStartHandsOverBeforeAnythingIsShown) {
    // With hand_over set, the calls stop at build: nothing is run or set up, no tray exists, no
    // line is written, and the status is 0.
    fake.hand_over = true;
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    EXPECT_EQ(fake.calls, with(REGISTRATIONS, {"build"}));
    EXPECT_FALSE(fake.tray.has_value());
    EXPECT_TRUE(lines.empty());
}

TEST_F(StartupFixture, HandOverToTheRunningInstanceOpensTheTicketList) {
    // Whatever arguments and working directory the second start passes, the running instance
    // launches the ticket list page exactly once.
    fake.while_running = [](shell::FakeShell& shell) {
        shell.second_instance({"C:\\x\\brevant-portal-tray.exe", "--anything"}, "D:\\elsewhere");
    };
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    EXPECT_EQ(recorder.calls,
              std::vector<std::string>{"launch https://portal.brevant.example/tickets"});
}

TEST_F(StartupFixture, FailuresWriteTheirLineAndEndWith101) {
    struct Case {
        std::string name;
        // arrange alters either the fake or the steps. A case with an empty calls list skips the
        // shell call comparison, because setup failures happen after many calls.
        std::function<void(shell::FakeShell&, StartupSteps&)> arrange;
        std::string line;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"thread",
         [](shell::FakeShell&, StartupSteps& s) {
             // When run_on_thread returns false, the calls end at the registrations, so the
             // context thread is needed before build.
             s.run_on_thread = [](const std::function<void()>&, std::size_t) { return false; };
         },
         "unable to create thread with 8MiB stack", REGISTRATIONS},
        {"context",
         [](shell::FakeShell&, StartupSteps& s) {
             s.make_context = []() -> Result<shell::AppContext> { return Error{"no assets"}; };
         },
         "the generated application context failed during creation: no assets", REGISTRATIONS},
        {"context throws",
         [](shell::FakeShell&, StartupSteps& s) {
             // An exception from the context maker is caught and reported like an error result,
             // using its what() text.
             s.make_context = []() -> Result<shell::AppContext> {
                 throw std::runtime_error("boom");
             };
         },
         "the generated application context failed during creation: boom", REGISTRATIONS},
        {"build",
         [](shell::FakeShell& f, StartupSteps&) { f.build_error = "class registration refused"; },
         "error while running Brevant Corvane Portal tray: class registration refused",
         with(REGISTRATIONS, {"build"})},
        {"icon",
         [](shell::FakeShell& f, StartupSteps&) { f.no_default_icon = true; },
         "Failed to setup app: missing default window icon",
         {}},
        {"menu",
         [](shell::FakeShell& f, StartupSteps&) {
             // fail_menu_entry_at is a zero-based index, so the fourth entry created is refused.
             f.fail_menu_entry_at = 3;
             f.menu_entry_error = "menu refused";
         },
         "Failed to setup app: menu refused",
         {}},
        {"tray",
         [](shell::FakeShell& f, StartupSteps&) { f.tray_error = "no notification area"; },
         "Failed to setup app: no notification area",
         {}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh shell, and lines is cleared because the capture belongs to the
        // shared fixture.
        shell::FakeShell shell;
        StartupSteps steps;
        c.arrange(shell, steps);
        lines.clear();
        EXPECT_EQ(run_app(shell, recorder.actions, steps), EXIT_STARTUP_FAILURE) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
        if (!c.calls.empty()) {
            EXPECT_EQ(shell.calls, c.calls) << c.name;
        }
        EXPECT_FALSE(shell.tray.has_value()) << c.name;
    }
}

TEST_F(StartupFixture, MissingIconFailsAfterLoginStartWasEnabled) {
    fake.no_default_icon = true;
    EXPECT_EQ(run_app(fake, recorder.actions), EXIT_STARTUP_FAILURE);
    // The icon is checked only after login start has been enabled, so enable_login_start appears
    // among the calls even though startup fails.
    const auto enabled = std::find(fake.calls.begin(), fake.calls.end(), "enable_login_start");
    EXPECT_NE(enabled, fake.calls.end());
}

TEST_F(StartupFixture, LoginStartFailureIsALineAndTheTrayStillComes) {
    // A login-start failure is not fatal: it writes one line, the status stays 0 and the tray is
    // still created.
    fake.login_start_error = "Access is denied.";
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    EXPECT_EQ(lines,
              std::vector<std::string>{"failed to enable login autostart: Access is denied."});
    EXPECT_TRUE(fake.tray.has_value());
}

TEST(ContextThread, RunsTheWorkOnABigStackAndWaits) {
    int seen = 0;
    // 4 MiB of locals would overflow a default 1 MiB Windows thread stack.
    ASSERT_TRUE(run_on_thread_with_stack(
        [&] {
            // volatile stops the writes from being removed, and touching the first and last bytes
            // makes the thread really use the whole 4 MiB.
            volatile char big[4 * 1024 * 1024];
            big[0] = 1;
            big[sizeof(big) - 1] = 2;
            seen = big[0] + big[sizeof(big) - 1];
        },
        CONTEXT_THREAD_STACK));
    EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace corvane
