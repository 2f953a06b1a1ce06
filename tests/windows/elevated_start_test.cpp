// The tray program started again after an upgrade, and started as administrator: what it registers
// for the installer's restart, what a restarted start does, and who starts the programs it opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string TICKETS = "https://portal.brevant.example/tickets";

std::wstring above_desktop_program() {
    return build_file("bin/brevant-portal-tray-above-desktop.exe");
}

TEST(RestartAfterUpgrade, TheRunningInstanceRegistersAnArgumentOnlyStartForUpdatesOnly) {
    const std::wstring errors = temp_file(L"restart-registration-stderr.txt");
    DeleteFileW(errors.c_str());
    TrayDriver program(above_desktop_program());
    ASSERT_TRUE(program.start(StartOptions{.stderr_file = errors}));
    // RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT: the installer's restart only.
    const std::string expected = "restart registration: --restarted flags 11\r\n";
    EXPECT_TRUE(wait_until([&] { return read_file(errors) == expected; })) << read_file(errors);
    program.stop();

    // A start that hands over registers nothing: only the instance with the icon comes back.
    ASSERT_TRUE(program.start());
    DeleteFileW(errors.c_str());
    UrlRecorder recorder;
    Process second(above_desktop_program(), StartOptions{.stderr_file = errors});
    ASSERT_EQ(second.wait_exit(30s), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(errors), "");
    program.stop();
    DeleteFileW(errors.c_str());
}

TEST(RestartAfterUpgrade, ARestartedStartIsAnOrdinaryStartThatNeverOpensTheTicketList) {
    const std::wstring errors = temp_file(L"restarted-stderr.txt");
    DeleteFileW(errors.c_str());
    UrlRecorder recorder;
    {
        // Nobody runs: the restart is the instance, with its icon.
        TrayDriver restarted(program_path());
        ASSERT_TRUE(restarted.start(StartOptions{.extra_arguments = {L"--restarted"}}));
        EXPECT_TRUE(restarted.process().running());
        restarted.stop();
    }
    // The user started the program before the installer restarted it: the restart ends quietly.
    TrayDriver program(program_path());
    ASSERT_TRUE(program.start());
    Process restart(program_path(),
                    StartOptions{.extra_arguments = {L"--restarted"}, .stderr_file = errors});
    ASSERT_EQ(restart.wait_exit(30s), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(errors),
              "an instance runs already; the restart after the installation ends\r\n");
    // A hand-over would have been answered before the restart ended; give its page time to land.
    Sleep(500);
    EXPECT_TRUE(recorder.lines().empty());
    EXPECT_EQ(shown_tray_icons(), 1);
    program.stop();
    DeleteFileW(errors.c_str());
}

TEST(StartedAsAdministrator, AddressesAreStartedByTheDesktopsShellNotByTheProgram) {
    struct Case {
        const char* what;
        std::wstring program;
        std::string parent;
    };
    const std::vector<Case> cases = {
        {"an instance above the desktop", above_desktop_program(), "explorer.exe"},
        {"an ordinary instance", program_path(), "brevant-portal-tray.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UrlRecorder recorder;
        TrayDriver program(c.program);
        ASSERT_TRUE(program.start());
        // No browser in Wine's program folders: the ticket list goes to the default browser.
        post_tray_mouse(program.tray(), WM_LBUTTONUP);
        ASSERT_EQ(recorder.wait_lines(1), std::vector<std::string>{TICKETS});
        const auto starts = recorder.starts();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], "parent=" + c.parent + " background=-");
        program.stop();
    }
}

// A hand-over is a message its start waits on, inside which no call into another process may be
// made: the instance above the desktop answers it first, then has Explorer open the ticket list.
TEST(StartedAsAdministrator, AHandedOverStartOpensTheTicketListThroughTheDesktopsShell) {
    UrlRecorder recorder;
    TrayDriver program(above_desktop_program());
    ASSERT_TRUE(program.start());
    Process second(above_desktop_program(), StartOptions{});
    ASSERT_EQ(second.wait_exit(30s), std::optional<DWORD>(0));
    ASSERT_EQ(recorder.wait_lines(1), std::vector<std::string>{TICKETS});
    EXPECT_EQ(recorder.starts(), std::vector<std::string>{"parent=explorer.exe background=-"});
    EXPECT_TRUE(program.process().running());
    program.stop();
}

}  // namespace
}  // namespace corvane::testing
