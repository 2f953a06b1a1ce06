// A day's use of the real tray program under Wine, compressed: hand-overs, menu openings, copies
// and contact-card fallback boxes by the hundred, with the program's handle count, user and GDI
// objects and private memory read before and after. They must stay flat: whatever one event takes,
// it gives back.
//
// CORVANE_SOAK_PERCENT scales the counts (100: 1,000 hand-overs, menu openings and copies and 100
// card boxes); the figures go to standard output.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::wstring HANDOVER_CLASS = L"example.brevant.corvane.supporttray-sic";
const std::wstring HANDOVER_TITLE = L"example.brevant.corvane.supporttray-siw";
const std::vector<WORD> COPY_EMAIL = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN,
                                      VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};
const std::vector<WORD> SHOW_CARD = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN};

// What the program holds.
struct Usage {
    unsigned long handles = 0;
    unsigned long user_objects = 0;
    unsigned long gdi_objects = 0;
    unsigned long long private_bytes = 0;
};

std::string describe(const Usage& usage) {
    return std::to_string(usage.handles) + " handles, " + std::to_string(usage.user_objects) +
           " user objects, " + std::to_string(usage.gdi_objects) + " GDI objects, " +
           std::to_string(usage.private_bytes / 1024) + " KiB private";
}

// The same figures read from outside, as any program with access to the process could. Wine
// answers none of these for another process (all zero), hence the probe below.
Usage usage_from_outside(HANDLE process) {
    Usage usage;
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    usage.handles = handles;
    usage.user_objects = GetGuiResources(process, GR_USEROBJECTS);
    usage.gdi_objects = GetGuiResources(process, GR_GDIOBJECTS);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof(memory))) {
        usage.private_bytes = memory.PrivateUsage;
    }
    return usage;
}

// usage_probe.dll inside the program: it reads the program's figures with the usual calls on its
// own process, on request.
class UsageProbe {
  public:
    ::testing::AssertionResult load_into(const Process& program) {
        pid_ = program.id();
        const std::wstring dll = build_file("bin/usage_probe.dll");
        const SIZE_T bytes = (dll.size() + 1) * sizeof(wchar_t);
        void* remote = VirtualAllocEx(program.handle(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
        if (remote == nullptr ||
            !WriteProcessMemory(program.handle(), remote, dll.c_str(), bytes, nullptr)) {
            return ::testing::AssertionFailure() << "cannot write into the program";
        }
        // The system's libraries sit at the same address in every process of a session.
        const auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        const HANDLE thread =
            CreateRemoteThread(program.handle(), nullptr, 0, load, remote, 0, nullptr);
        if (thread == nullptr) return ::testing::AssertionFailure() << "no remote thread";
        WaitForSingleObject(thread, 20000);
        DWORD loaded = 0;
        GetExitCodeThread(thread, &loaded);
        CloseHandle(thread);
        VirtualFreeEx(program.handle(), remote, 0, MEM_RELEASE);
        if (loaded == 0) return ::testing::AssertionFailure() << "the probe did not load";
        report_ = dll + L"." + std::to_wstring(pid_) + L".txt";
        const bool ready = wait_until([&] {
            request_.reset(OpenEventW(EVENT_MODIFY_STATE, FALSE, name(L"request").c_str()));
            done_.reset(OpenEventW(SYNCHRONIZE, FALSE, name(L"done").c_str()));
            return request_ && done_;
        });
        if (!ready) return ::testing::AssertionFailure() << "the probe did not answer";
        return ::testing::AssertionSuccess();
    }

    // What the usual calls report, and the same counted the long way (for what Wine does not
    // report).
    struct Readings {
        Usage reported;
        Usage counted;
    };

    std::optional<Readings> read() const {
        DeleteFileW(report_.c_str());
        SetEvent(request_.get());
        if (WaitForSingleObject(done_.get(), 60000) != WAIT_OBJECT_0) return std::nullopt;
        Readings got;
        if (std::sscanf(read_file(report_).c_str(), "%lu %lu %lu %llu %lu %lu %lu %llu",
                        &got.reported.handles, &got.reported.user_objects,
                        &got.reported.gdi_objects, &got.reported.private_bytes,
                        &got.counted.handles, &got.counted.user_objects, &got.counted.gdi_objects,
                        &got.counted.private_bytes) != 8) {
            return std::nullopt;
        }
        return got;
    }

    ~UsageProbe() { DeleteFileW(report_.c_str()); }

  private:
    std::wstring name(const wchar_t* kind) const {
        return L"corvane-usage-probe-" + std::to_wstring(pid_) + L"-" + kind;
    }

    struct CloseEvent {
        void operator()(HANDLE event) const { CloseHandle(event); }
    };
    DWORD pid_ = 0;
    std::wstring report_;
    std::unique_ptr<void, CloseEvent> request_;
    std::unique_ptr<void, CloseEvent> done_;
};

int scaled(int count) {
    const char* percent = std::getenv("CORVANE_SOAK_PERCENT");
    const int scale = percent != nullptr ? std::atoi(percent) : 100;
    return std::max(1, count * scale / 100);
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        // The default browser for every address: a handler that cannot start, so a thousand
        // hand-overs start no thousand processes; the program's own path through the URL opener
        // is the same up to the system's call. The earlier handlers come back afterwards.
        for (const wchar_t* scheme : {L"http", L"https"}) {
            const std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
            saved_.push_back({key, read_registry_value(HKEY_CLASSES_ROOT, key, L"")});
            const std::wstring command = L"\"" + temp_file(L"no-such-browser.exe") + L"\" \"%1\"";
            write_registry_value(HKEY_CLASSES_ROOT, key, L"", REG_SZ, command.c_str(),
                                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
        ASSERT_TRUE(program.start(StartOptions{.stderr_file = errors}));
        handover = FindWindowW(HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str());
        ASSERT_NE(handover, nullptr);
    }

    void TearDown() override {
        program.stop();
        DeleteFileW(errors.c_str());
        for (const auto& [key, value] : saved_) {
            if (value) {
                write_registry_value(HKEY_CLASSES_ROOT, key, L"", value->type, value->data.data(),
                                     static_cast<DWORD>(value->data.size()));
            } else {
                delete_registry_value(HKEY_CLASSES_ROOT, key, L"");
            }
        }
    }

    // What a second start sends: its folder, its program and its arguments.
    void hand_over() {
        std::string payload = "C:\\users|C:\\brevant-portal-tray.exe|--from-logon";
        payload.push_back('\0');
        COPYDATASTRUCT data{1542, static_cast<DWORD>(payload.size()), payload.data()};
        DWORD_PTR answer = 0;
        ASSERT_NE(SendMessageTimeoutW(handover, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                      SMTO_ABORTIFHUNG, 20000, &answer),
                  0)
            << "the program did not take the hand-over";
    }

    void open_menu() {
        post_tray_mouse(program.tray(), WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(wait_until([&] { return (menu = popup_menu_of(program.process().id())); }));
        press_keys(menu, {VK_ESCAPE});
        ASSERT_TRUE(wait_until([&] { return !popup_menu_of(program.process().id()); }));
    }

    void copy() { ASSERT_TRUE(program.choose_from_menu(COPY_EMAIL)); }

    void show_card_box() {
        ASSERT_TRUE(program.choose_from_menu(SHOW_CARD));
        HWND box = nullptr;
        ASSERT_TRUE(wait_until(
            [&] { return (box = message_box_of(program.process().id(), L"Brevant, LLC")); }));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(
            wait_until([&] { return !message_box_of(program.process().id(), L"Brevant, LLC"); }));
    }

    // Each kind of event `rounds` times, in turns; gives the seconds it took.
    double run_day(int handovers, int menus, int copies, int cards) {
        const auto start = std::chrono::steady_clock::now();
        const int most = std::max({handovers, menus, copies, cards});
        for (int i = 0; i < most && !HasFatalFailure(); ++i) {
            if (i < handovers) hand_over();
            if (i < menus) open_menu();
            if (i < copies) copy();
            if (i < cards) show_card_box();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    const std::wstring errors = temp_file(L"soak-stderr.txt");
    TrayDriver program{program_path()};
    HWND handover = nullptr;

  private:
    std::vector<std::pair<std::wstring, std::optional<RegistryValue>>> saved_;
};

TEST_F(Soak, ADaysUseLeavesHandlesObjectsAndMemoryFlat) {
    // A first round loads what the program loads only on first use (COM, the URL opener's
    // libraries, the message box's); from then on, nothing may grow.
    run_day(20, 20, 20, 5);
    ASSERT_FALSE(HasFatalFailure());
    UsageProbe probe;
    ASSERT_TRUE(probe.load_into(program.process()));
    const auto before = probe.read();
    ASSERT_TRUE(before.has_value()) << "the probe gave no figures";
    const int handovers = scaled(1000);
    const int menus = scaled(1000);
    const int copies = scaled(1000);
    const int cards = scaled(100);
    const double seconds = run_day(handovers, menus, copies, cards);
    ASSERT_FALSE(HasFatalFailure());

    // One leaked handle or object for each event of the rarest kind (the card boxes) must show,
    // in the tenth of the soak as in the whole: the margins stay below that count, with a little
    // slack for what the system caches on its own.
    const int fewest = std::min({handovers, menus, copies, cards});
    const unsigned long long objects = std::min(8, fewest / 2);
    const unsigned long long bytes = fewest * 8ull * 1024;  // 8 KiB for each card box
    struct Figure {
        const char* name;
        bool reported;  // by the usual call; counted the long way where the call reports nothing
        unsigned long long first, last, margin;
    };
    const auto figures_after = [&](const UsageProbe::Readings& after) {
        const auto figure = [](const char* name, unsigned long long reported_before,
                               unsigned long long reported_after, unsigned long long counted_before,
                               unsigned long long counted_after, unsigned long long margin) {
            const bool reported = reported_before > 0;
            return Figure{name, reported, reported ? reported_before : counted_before,
                          reported ? reported_after : counted_after, margin};
        };
        return std::vector<Figure>{
            figure("handles", before->reported.handles, after.reported.handles,
                   before->counted.handles, after.counted.handles, objects),
            figure("user objects", before->reported.user_objects, after.reported.user_objects,
                   before->counted.user_objects, after.counted.user_objects, objects),
            figure("GDI objects", before->reported.gdi_objects, after.reported.gdi_objects,
                   before->counted.gdi_objects, after.counted.gdi_objects, objects),
            figure("private bytes", before->reported.private_bytes, after.reported.private_bytes,
                   before->counted.private_bytes, after.counted.private_bytes, bytes),
        };
    };
    const auto settled = [](const std::vector<Figure>& figures) {
        return std::all_of(figures.begin(), figures.end(),
                           [](const Figure& f) { return f.last <= f.first + f.margin; });
    };
    // What the last events hold for a moment (the URL opener's work, say) is given back soon
    // after: the figures are read again until they settle, for a few seconds at most.
    auto after = probe.read();
    ASSERT_TRUE(after.has_value()) << "the probe gave no figures";
    for (const auto end = std::chrono::steady_clock::now() + 10s;
         !settled(figures_after(*after)) && std::chrono::steady_clock::now() < end;) {
        Sleep(100);
        after = probe.read();
        ASSERT_TRUE(after.has_value()) << "the probe gave no figures";
    }

    std::printf("soak: %d hand-overs, %d menu openings, %d copies, %d card boxes in %.0f s\n",
                handovers, menus, copies, cards, seconds);
    std::printf("soak: reported before: %s\nsoak: reported after:  %s\n",
                describe(before->reported).c_str(), describe(after->reported).c_str());
    std::printf("soak: counted before:  %s\nsoak: counted after:   %s\n",
                describe(before->counted).c_str(), describe(after->counted).c_str());
    std::printf("soak: read from outside: %s\n",
                describe(usage_from_outside(program.process().handle())).c_str());
    EXPECT_TRUE(program.process().running());
    EXPECT_TRUE(tray_icon_exists(program.tray()));
    EXPECT_EQ(clipboard_text(), L"support@brevant.example");

    for (const Figure& figure : figures_after(*after)) {
        SCOPED_TRACE(figure.name);
        std::printf("soak: %s %s: %llu -> %llu (margin %llu)\n", figure.name,
                    figure.reported ? "as reported" : "as counted (not reported)", figure.first,
                    figure.last, figure.margin);
        EXPECT_GT(figure.first, 0u) << "no figure at all";
        EXPECT_LE(figure.last, figure.first + figure.margin);
    }
}

}  // namespace
}  // namespace corvane::testing
