// The hand-over between two starts of the real program under Wine, where the running instance is
// hung, is ending, or quits at the moment another start arrives: a start never waits longer than
// its bound, and never leaves two programs or a start that did nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::wstring MUTEX_NAME = L"example.brevant.corvane.supporttray-sim";
const std::wstring HANDOVER_CLASS = L"example.brevant.corvane.supporttray-sic";
const std::wstring HANDOVER_TITLE = L"example.brevant.corvane.supporttray-siw";
const std::string TICKETS = "https://portal.brevant.example/tickets";
const std::string NO_ANSWER_LINE =
    "the running instance did not respond within 5 seconds; this start ends\r\n";

// Who owns the hand-over window, 0 when there is none.
DWORD handover_window_owner() {
    const HWND window = FindWindowW(HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str());
    DWORD owner = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &owner);
    return owner;
}

bool mutex_exists() {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, MUTEX_NAME.c_str());
    if (mutex == nullptr) return false;
    CloseHandle(mutex);
    return true;
}

// How many processes of the tray program exist, by file name.
int running_programs() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"brevant-portal-tray.exe") == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// The stand-in instance (fixtures/stand_in_instance.cpp) in one of its modes, told to end by a
// named event.
class StandIn {
  public:
    explicit StandIn(const std::wstring& mode)
        : stop_event_(L"corvane-stand-in-stop-" + std::to_wstring(GetCurrentProcessId())),
          process_(build_file("bin/stand_in_instance.exe"),
                   StartOptions{.extra_arguments = {stop_event_, mode}}) {}

    Process& process() { return process_; }
    // Tells it to end and gives its exit status.
    std::optional<DWORD> stop() {
        HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, stop_event_.c_str());
        if (stop == nullptr) return std::nullopt;
        SetEvent(stop);
        CloseHandle(stop);
        return process_.wait_exit(10s);
    }

  private:
    std::wstring stop_event_;
    Process process_;
};

class HandOver : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(running_programs(), 0) << "a program of an earlier test"; }

    UrlRecorder recorder;
    TrayDriver program{program_path()};
};

TEST_F(HandOver, AHungInstanceIsLeftAloneAndTheStartEndsWithinTheBound) {
    struct Case {
        const char* name;
        std::wstring mode;
    };
    // With its window: the message is sent and never answered. Without: the window never comes
    // and the mutex is never released (an instance hung before its window existed).
    for (const Case& c : {Case{"mutex and window", L""}, Case{"mutex only", L"mutex-only"}}) {
        SCOPED_TRACE(c.name);
        const bool with_window = c.mode.empty();
        StandIn stand_in(c.mode);
        ASSERT_TRUE(stand_in.process().started());
        ASSERT_TRUE(wait_until([&] {
            return with_window ? handover_window_owner() == stand_in.process().id()
                               : mutex_exists();
        }));

        const std::wstring errors = temp_file(L"hung-stderr.txt");
        const auto started = std::chrono::steady_clock::now();
        Process start(program_path(), StartOptions{.stderr_file = errors});
        ASSERT_TRUE(start.started());
        // The bound is 5 s; the rest is room for starting a process under Wine.
        const auto status = start.wait_exit(10s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(status.has_value()) << "the start still waits after 10 s";
        std::cout << "[ " << c.name << " ] the start ended after " << took.count() << " ms\n";
        EXPECT_EQ(*status, 0u);
        EXPECT_EQ(read_file(errors), NO_ANSWER_LINE);
        EXPECT_EQ(shown_tray_icons(), 0) << "an icon beside the hung instance";

        // The stand-in is untouched: still running, still the owner of its window and mutex.
        EXPECT_TRUE(stand_in.process().running());
        if (with_window) {
            EXPECT_EQ(handover_window_owner(), stand_in.process().id());
        }
        EXPECT_TRUE(mutex_exists());
        EXPECT_EQ(stand_in.stop(), std::optional<DWORD>(0u));
        DeleteFileW(errors.c_str());
    }
    EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(HandOver, AStartTurnedAwayByAnEndingInstanceRunsOnItsOwnOnceThatHasGone) {
    // The stand-in answers 0 for a while, as an instance does once its event loop has ended,
    // then destroys its window and releases the mutex. The start must neither end (nothing
    // took it) nor run beside the stand-in before the mutex is free.
    StandIn ending(L"ending");
    ASSERT_TRUE(ending.process().started());
    ASSERT_TRUE(wait_until([&] { return handover_window_owner() == ending.process().id(); }));
    const std::wstring errors = temp_file(L"turned-away-stderr.txt");
    ASSERT_TRUE(program.start(StartOptions{.stderr_file = errors}));
    EXPECT_EQ(handover_window_owner(), program.process().id());
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(read_file(errors), "");
    EXPECT_EQ(ending.stop(), std::optional<DWORD>(0u)) << "5: no hand-over reached the stand-in";
    EXPECT_TRUE(recorder.lines().empty());
    program.stop();
    DeleteFileW(errors.c_str());
}

TEST_F(HandOver, AStartWaitingOnAnEndingInstanceTakesOverAndReceivesLaterStarts) {
    // An instance on its way out has destroyed its window but still holds the mutex; it then
    // releases it, or ends without releasing it.
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "abandoned");
        std::promise<void> holding;
        std::thread holder([&, released] {
            HANDLE mutex = CreateMutexW(nullptr, TRUE, MUTEX_NAME.c_str());
            holding.set_value();
            Sleep(1500);
            if (released) ReleaseMutex(mutex);
            CloseHandle(mutex);  // owned still when not released: abandoned as the thread ends
        });
        holding.get_future().wait();
        // Keeps the mutex alive however the holder and the start interleave.
        HANDLE kept = OpenMutexW(SYNCHRONIZE, FALSE, MUTEX_NAME.c_str());
        if (kept == nullptr) {
            holder.join();
            FAIL() << "the holder made no mutex";
        }

        const std::wstring errors = temp_file(L"takeover-stderr.txt");
        const bool started = program.start(StartOptions{.stderr_file = errors});
        holder.join();
        CloseHandle(kept);
        ASSERT_TRUE(started);
        EXPECT_EQ(handover_window_owner(), program.process().id());
        EXPECT_EQ(shown_tray_icons(), 1);
        EXPECT_EQ(read_file(errors), "");

        // It is the instance now: a further start hands over to it.
        const std::size_t pages_before = recorder.lines().size();
        Process further(program_path(), StartOptions{});
        EXPECT_EQ(further.wait_exit(20s), std::optional<DWORD>(0u));
        const auto pages = recorder.wait_lines(pages_before + 1);
        ASSERT_EQ(pages.size(), pages_before + 1) << "the further start did nothing";
        EXPECT_EQ(pages.back(), TICKETS);
        EXPECT_EQ(running_programs(), 1);
        program.stop();
        DeleteFileW(errors.c_str());
    }
}

TEST_F(HandOver, QuitAndAStartAtTheSameMomentLeaveOneProgramAndLoseNoStart) {
    // The start is made from 240 ms before the Quit to 45 ms after it, in steps of 15 ms: a start
    // needs a few hundred milliseconds to reach the running instance, so the rounds meet it
    // before, during and after its ending.
    constexpr int ROUNDS = 20;
    int handed_over = 0;
    int took_over = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const int offset_ms = -240 + 15 * round;
        SCOPED_TRACE("round " + std::to_string(round) + ", started " + std::to_string(offset_ms) +
                     " ms after the Quit");
        const std::wstring old_errors = temp_file(L"race-old-stderr.txt");
        const std::wstring errors = temp_file(L"race-stderr.txt");
        ASSERT_TRUE(program.start(StartOptions{.stderr_file = old_errors}));
        const DWORD old_pid = program.process().id();
        post_tray_mouse(program.tray(), WM_RBUTTONDOWN);
        post_tray_mouse(program.tray(), WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(wait_until([&] { return (menu = popup_menu_of(old_pid)) != nullptr; }));
        const std::size_t pages_before = recorder.lines().size();

        const std::vector<WORD> quit = {VK_UP, VK_RETURN};  // upwards wraps round to Quit
        std::unique_ptr<Process> start;
        if (offset_ms < 0) {
            start = std::make_unique<Process>(program_path(), StartOptions{.stderr_file = errors});
            Sleep(static_cast<DWORD>(-offset_ms));
            press_keys(menu, quit);
        } else {
            press_keys(menu, quit);
            Sleep(static_cast<DWORD>(offset_ms));
            start = std::make_unique<Process>(program_path(), StartOptions{.stderr_file = errors});
        }
        ASSERT_TRUE(start->started());
        EXPECT_EQ(program.process().wait_exit(20s), std::optional<DWORD>(0u)) << "Quit failed";

        // Either the ending instance took the start, which then ended, or the start runs as the
        // instance now.
        ASSERT_TRUE(wait_until([&] {
            return !start->running() || tray_icon_exists(tray_window_of(start->id()));
        })) << "the start neither ended nor showed its icon";
        const bool handed = !start->running();
        if (handed) {
            ++handed_over;
            EXPECT_EQ(start->wait_exit(0ms), std::optional<DWORD>(0u));
            const auto pages = recorder.wait_lines(pages_before + 1);
            ASSERT_EQ(pages.size(), pages_before + 1)
                << "the start did nothing; the ending instance said: " << read_file(old_errors);
            EXPECT_EQ(pages.back(), TICKETS);
            EXPECT_EQ(running_programs(), 0);
        } else {
            ++took_over;
            EXPECT_EQ(handover_window_owner(), start->id());
            EXPECT_EQ(shown_tray_icons(), 1);
            EXPECT_EQ(running_programs(), 1);
        }
        EXPECT_EQ(read_file(errors), "") << "the start was not handled";
        start.reset();  // ends it if it took over
        Sleep(300);
        EXPECT_EQ(recorder.lines().size(), pages_before + (handed ? 1 : 0)) << "a page too many";
        DeleteFileW(errors.c_str());
        DeleteFileW(old_errors.c_str());
    }
    std::cout << "taken by the ending instance: " << handed_over
              << ", ran on its own after it: " << took_over << "\n";
}

}  // namespace
}  // namespace corvane::testing
