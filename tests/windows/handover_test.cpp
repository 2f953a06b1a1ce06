// The hand-over between two starts of the real program under Wine, where the running instance is
// hung, is ending, or quits at the moment another start arrives: a start never waits longer than
// its bound, and never leaves two programs or a start that did nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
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

// How many handles the object of `handle` has, in all processes; 0 when that cannot be read.
ULONG handle_count(HANDLE handle) {
    // The basic object information (class 0) that ntdll has given since the first Windows NT.
    struct BasicInformation {
        ULONG attributes;
        ACCESS_MASK granted_access;
        ULONG handle_count;
        ULONG pointer_count;
        ULONG reserved[10];
    };
    using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryObject>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    BasicInformation information{};
    if (query == nullptr || query(handle, 0, &information, sizeof information, nullptr) != 0) {
        return 0;
    }
    return information.handle_count;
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
        // And it gave the instance the whole bound: the bound is timed inside the started
        // process, so this measure, begun before it, is longer (100 ms for tick rounding).
        EXPECT_GE(took, 4900ms) << "the start gave up before its bound";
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

// A hand-over window of the test's own, on a thread that runs its messages: it takes every
// hand-over (answers 1) and counts them.
class HandOverWindow {
  public:
    HandOverWindow() {
        thread_ = std::thread([this] {
            WNDCLASSW window_class{};
            window_class.lpfnWndProc = &HandOverWindow::procedure;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.lpszClassName = HANDOVER_CLASS.c_str();
            RegisterClassW(&window_class);
            window_ =
                CreateWindowExW(0, HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str(), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            thread_id_ = GetCurrentThreadId();
            ready_.set_value();
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            DestroyWindow(window_);
            UnregisterClassW(HANDOVER_CLASS.c_str(), GetModuleHandleW(nullptr));
        });
        ready_.get_future().wait();
    }
    ~HandOverWindow() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HandOverWindow(const HandOverWindow&) = delete;
    HandOverWindow& operator=(const HandOverWindow&) = delete;

    static int taken() { return taken_; }

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_COPYDATA) {
            ++taken_;
            return 1;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    static inline std::atomic<int> taken_{0};
    std::promise<void> ready_;
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
};

// An instance with more rights than this start (started as administrator) holds a mutex this start
// may neither create nor open. The start must still hand over to its window, or end with its line
// after the bound: never fail with 101, never show a second icon.
TEST_F(HandOver, AMutexTheStartMayNotOpenStillEndsInAHandOverOrItsLine) {
    // Modelled with a mutex whose security grants nobody anything.
    SECURITY_DESCRIPTOR nobody{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&nobody, SECURITY_DESCRIPTOR_REVISION));
    ACL empty{};
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nobody, TRUE, &empty, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &nobody, FALSE};
    HANDLE mutex = CreateMutexW(&attributes, TRUE, MUTEX_NAME.c_str());
    ASSERT_NE(mutex, nullptr);
    const std::unique_ptr<void, decltype(&CloseHandle)> owner(mutex, &CloseHandle);
    HANDLE denied = CreateMutexW(nullptr, FALSE, MUTEX_NAME.c_str());
    ASSERT_EQ(denied, nullptr) << "this system does not refuse the mutex; nothing is modelled";
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    for (const bool with_window : {true, false}) {
        SCOPED_TRACE(with_window ? "its window takes the hand-over" : "no window answers");
        std::optional<HandOverWindow> window;
        if (with_window) window.emplace();
        const int taken_before = HandOverWindow::taken();
        const std::wstring errors = temp_file(L"denied-stderr.txt");
        const auto started = std::chrono::steady_clock::now();
        Process start(program_path(), StartOptions{.stderr_file = errors});
        ASSERT_TRUE(start.started());
        const auto status = start.wait_exit(20s);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(status.has_value()) << "the start still runs";
        EXPECT_EQ(*status, 0u) << read_file(errors);
        EXPECT_EQ(shown_tray_icons(), 0);
        if (with_window) {
            EXPECT_EQ(HandOverWindow::taken(), taken_before + 1);
            EXPECT_EQ(read_file(errors), "");
        } else {
            EXPECT_EQ(read_file(errors), NO_ANSWER_LINE);
            EXPECT_GE(took, 4900ms) << "the start gave up before its bound";
        }
        DeleteFileW(errors.c_str());
    }
    EXPECT_TRUE(recorder.lines().empty());
}

// The same instance with more rights, its mutex open to others for waiting only, ending without
// a window: the start waits on the mutex and, once it is free, runs as the instance.
TEST_F(HandOver, AMutexOpenOnlyForWaitingIsTakenOverOnceReleased) {
    SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world_authority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0,
                                         0, &everyone));
    const std::unique_ptr<void, decltype(&FreeSid)> sid_owner(everyone, &FreeSid);
    alignas(ACL) unsigned char acl_bytes[128] = {};
    auto* acl = reinterpret_cast<ACL*>(acl_bytes);
    ASSERT_TRUE(InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, everyone));
    SECURITY_DESCRIPTOR waiting_only{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&waiting_only, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&waiting_only, TRUE, acl, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &waiting_only, FALSE};
    HANDLE mutex = CreateMutexW(&attributes, TRUE, MUTEX_NAME.c_str());
    ASSERT_NE(mutex, nullptr);
    const std::unique_ptr<void, decltype(&CloseHandle)> owner(mutex, &CloseHandle);
    ASSERT_EQ(CreateMutexW(nullptr, FALSE, MUTEX_NAME.c_str()), nullptr)
        << "this system does not refuse the mutex; nothing is modelled";

    const std::wstring errors = temp_file(L"waiting-only-stderr.txt");
    const ULONG handles_before = handle_count(mutex);
    auto starting = std::async(std::launch::async, [&] {
        return static_cast<bool>(program.start(StartOptions{.stderr_file = errors}));
    });
    const bool opened = wait_until([&] { return handle_count(mutex) > handles_before; });
    EXPECT_EQ(shown_tray_icons(), 0) << "an icon while the mutex is held";
    ReleaseMutex(mutex);
    EXPECT_TRUE(opened) << "the start never opened the mutex";
    ASSERT_TRUE(starting.get());
    EXPECT_EQ(handover_window_owner(), program.process().id());
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(read_file(errors), "");
    program.stop();
    DeleteFileW(errors.c_str());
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
        std::promise<void> start_waits;
        std::thread holder([&, released] {
            HANDLE mutex = CreateMutexW(nullptr, TRUE, MUTEX_NAME.c_str());
            holding.set_value();
            // Let go only once the start has the mutex open, that is, waits on it.
            start_waits.get_future().wait();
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
        const ULONG handles_before = handle_count(kept);
        auto starting = std::async(std::launch::async, [&] {
            return static_cast<bool>(program.start(StartOptions{.stderr_file = errors}));
        });
        const bool opened = wait_until([&] { return handle_count(kept) > handles_before; });
        start_waits.set_value();
        const bool started = starting.get();
        holder.join();
        EXPECT_TRUE(opened) << "the start never opened the mutex";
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
