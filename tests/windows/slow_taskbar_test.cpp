// The tray program when the notification area is not there yet at start, as at a slow logon: it
// keeps running, adds its icon once a retry succeeds or the taskbar announces itself, and gives
// up as a start-up failure only when no taskbar comes within its wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::string TICKETS = "https://portal.brevant.example/tickets";

std::wstring slow_taskbar_program() {
    return build_file("bin/brevant-portal-tray-slow-taskbar.exe");
}

class SlowTaskbar : public ::testing::Test {
  protected:
    void TearDown() override {
        program.reset();
        DeleteFileW(errors.c_str());
        DeleteFileW(refusals_log.c_str());
    }

    // Starts the program with the stand-in refusing the icon `refusals` times and waits until
    // its tray window exists.
    void start(const std::wstring& refusals, const std::wstring& wait_ms = L"",
               const std::wstring& retry_ms = L"",
               std::vector<std::pair<std::wstring, std::wstring>> environment = {}) {
        DeleteFileW(refusals_log.c_str());
        environment.emplace_back(L"CORVANE_TRAY_REFUSALS", refusals);
        environment.emplace_back(L"CORVANE_TRAY_LOG", refusals_log);
        if (!wait_ms.empty()) environment.emplace_back(L"CORVANE_TRAY_WAIT_MS", wait_ms);
        if (!retry_ms.empty()) environment.emplace_back(L"CORVANE_TRAY_RETRY_MS", retry_ms);
        program = std::make_unique<Process>(
            slow_taskbar_program(),
            StartOptions{.stderr_file = errors, .environment = environment});
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(wait_until([&] { return (tray = tray_window_of(program->id())) != nullptr; }));
    }

    // Chooses Quit from the icon's menu; gives the exit status.
    std::optional<DWORD> quit() {
        post_tray_mouse(tray, WM_RBUTTONUP);
        HWND menu = nullptr;
        if (!wait_until([&] { return (menu = popup_menu_of(program->id())) != nullptr; })) {
            return std::nullopt;
        }
        press_keys(menu, {VK_UP, VK_RETURN});  // upwards from the top wraps round to Quit
        return program->wait_exit(20s);
    }

    // How many adds the stand-in has refused so far.
    std::size_t refused() const {
        const std::string log = read_file(refusals_log);
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    const std::wstring errors = temp_file(L"slow-taskbar-stderr.txt");
    const std::wstring refusals_log = temp_file(L"slow-taskbar-refusals.txt");
    std::unique_ptr<Process> program;
    HWND tray = nullptr;
};

TEST_F(SlowTaskbar, ARetryAddsTheIconOnceTheNotificationAreaTakesIt) {
    // Three refusals at the program's own retry interval.
    start(L"3");
    EXPECT_FALSE(tray_icon_exists(tray));
    EXPECT_TRUE(wait_until([&] { return tray_icon_exists(tray); }, 20s));
    EXPECT_TRUE(program->running());
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(shown_tray_tooltips(), std::vector<std::wstring>{L"Brevant Corvane Portal"});
    EXPECT_EQ(quit(), std::optional<DWORD>(0u));
    EXPECT_EQ(read_file(errors), "");
}

TEST_F(SlowTaskbar, TheTaskbarAnnouncingItselfAddsTheIcon) {
    // One refusal, and retries far apart: only the announcement can bring the icon in time.
    start(L"1", L"", L"600000");
    ASSERT_TRUE(wait_until([&] { return refused() == 1; }));
    EXPECT_FALSE(tray_icon_exists(tray));
    ASSERT_TRUE(program->running()) << "the program ended without a taskbar";
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                        SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_TRUE(wait_until([&] { return tray_icon_exists(tray); }, 5s));
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(quit(), std::optional<DWORD>(0u));
    EXPECT_EQ(read_file(errors), "");
}

TEST_F(SlowTaskbar, NoTaskbarWithinTheWaitIsAStartUpFailure) {
    // The wait shortened from its two minutes to four seconds; the process lives until then.
    start(L"all", L"4000", L"250");
    // Still there after the first retries: it waits instead of giving up at once.
    ASSERT_TRUE(wait_until([&] { return refused() >= 3; }));
    EXPECT_TRUE(program->running());
    EXPECT_FALSE(tray_icon_exists(tray));
    const auto status = program->wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not give up";
    EXPECT_EQ(*status, 101u);
    const std::string written = read_file(errors);
    EXPECT_EQ(written.rfind("Failed to setup app: tray icon failed: ", 0), 0u) << written;
    EXPECT_EQ(written.find("\r\n"), written.size() - 2) << "one line: " << written;
    EXPECT_EQ(shown_tray_icons(), 0);
}

TEST_F(SlowTaskbar, AnAddThatTimesOutButTookTheIconCountsAsAdded) {
    // Every add reaches the notification area and still reports a time-out, as a busy shell at
    // logon can: later adds fail because the icon exists. Within a short wait the program must
    // not give up on an icon it has.
    start(L"0", L"2000", L"250", {{L"CORVANE_TRAY_ADD_TIMES_OUT", L"1"}});
    ASSERT_TRUE(wait_until([&] { return tray_icon_exists(tray); }));
    EXPECT_EQ(program->wait_exit(4s), std::nullopt) << "it gave up although its icon was shown";
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(shown_tray_tooltips(), std::vector<std::wstring>{L"Brevant Corvane Portal"});
    EXPECT_EQ(quit(), std::optional<DWORD>(0u));
    EXPECT_EQ(read_file(errors), "");
}

// The lines of the program's standard error that are about its icon.
std::vector<std::string> icon_lines(const std::string& written) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < written.size()) {
        std::size_t end = written.find('\n', start);
        if (end == std::string::npos) end = written.size();
        std::string line = written.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("tray icon", 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void make_file(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// The taskbar restarts and has forgotten the icon, and the shell is busy: it refuses every add
// until the test lets it take them again.
class BusyAfterRestart : public SlowTaskbar {
  protected:
    void TearDown() override {
        DeleteFileW(busy.c_str());
        SlowTaskbar::TearDown();
    }

    void start_busy(const std::wstring& wait_ms) {
        start(L"0", wait_ms, L"100", {{L"CORVANE_TRAY_REFUSE_WHILE", busy}});
        ASSERT_TRUE(wait_until([&] { return tray_icon_exists(tray); }));
        make_file(busy);
        remove_tray_icon(tray);
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                            SMTO_ABORTIFHUNG, 5000, &answer);
    }

    const std::wstring busy = temp_file(L"slow-taskbar-busy");
};

TEST_F(BusyAfterRestart, TheIconComesBackOnceTheShellTakesItWithOneLine) {
    start_busy(L"");
    ASSERT_TRUE(wait_until([&] { return refused() >= 3; }));
    EXPECT_FALSE(tray_icon_exists(tray));
    DeleteFileW(busy.c_str());
    EXPECT_TRUE(wait_until([&] { return tray_icon_exists(tray); }));
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(shown_tray_tooltips(), std::vector<std::wstring>{L"Brevant Corvane Portal"});
    EXPECT_EQ(quit(), std::optional<DWORD>(0u));
    const auto lines = icon_lines(read_file(errors));
    ASSERT_EQ(lines.size(), 1u) << read_file(errors);
    EXPECT_EQ(lines[0].rfind("tray icon back after ", 0), 0u) << lines[0];
}

TEST_F(BusyAfterRestart, AfterGivingUpTheProgramRunsOnAndASecondStartBringsTheIconBack) {
    // The wait shortened from two minutes to one second.
    start_busy(L"1000");
    ASSERT_TRUE(wait_until([&] { return !icon_lines(read_file(errors)).empty(); }));
    EXPECT_FALSE(tray_icon_exists(tray));
    EXPECT_TRUE(program->running());
    DeleteFileW(busy.c_str());
    // A user who misses the icon starts the program again: the start hands over (and its ticket
    // list opens), and the running program tries its icon again.
    UrlRecorder recorder;
    Process second(slow_taskbar_program(), StartOptions{});
    EXPECT_EQ(second.wait_exit(20s), std::optional<DWORD>(0u));
    EXPECT_TRUE(wait_until([&] { return tray_icon_exists(tray); }));
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(recorder.wait_lines(1), std::vector<std::string>{TICKETS});
    EXPECT_EQ(quit(), std::optional<DWORD>(0u));
    const auto lines = icon_lines(read_file(errors));
    ASSERT_EQ(lines.size(), 2u) << read_file(errors);
    EXPECT_EQ(lines[0].rfind("tray icon failed: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("gave up"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("tray icon back after ", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace corvane::testing
