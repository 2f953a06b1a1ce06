// The launcher on the real system, under Wine: a fake browser of ours placed under a temporary
// program folder, a temporary local application-data folder, and a recording URL opener.
#include <windows.h>
// shellapi.h builds on the types of windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/diagnostics.hpp"
#include "launch/portal_launcher.hpp"
#include "launch/windows_quoting.hpp"
#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/win32_text.hpp"
#include "support/scratch_files.hpp"
#include "windows/window_shape.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The exact Preferences text expected after a launch into an empty profile. Both placements span
// left 80 to right 680 and top 60 to bottom 860, a 600 x 800 rectangle at 80,60, which matches the
// --window-size and --window-position arguments. Tests compare the whole text, so key order and
// the lack of spaces matter.
constexpr std::string_view FRESH =
    R"({"browser":{"app_window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60},)"
    R"("window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60}}})";
// These are the three bits that the fake browser's plain frame lacks. constrained() demands all of
// them, so a window passes only after the launcher has put them back.
constexpr LONG RESIZABLE = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The conversion goes through the wide form, so folder names with non-ASCII letters compare equal
// to the UTF-8 text that the launcher and the fake browser record.
std::string utf8(const fs::path& path) {
    return to_utf8(path.wstring());
}

using test::read_all;
using test::write_all;

// This is the folder of the running test program. install_fake_browser copies
// launcher_fake_browser.exe from here, so that program must be built beside this one.
fs::path program_folder() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path();
}

// Runs the calling thread's messages while waiting, so that nothing sent to a window of this
// process can stall.
void pump(std::chrono::milliseconds duration) {
    // It waits at least the given time, and up to about 10 ms more because of the sleep. Messages
    // are dispatched without translation.
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
}

// Records store window handles as unsigned integers, and this reverses that cast. A missing key
// reads as null, and get then throws.
HWND as_window(const json& value) {
    return reinterpret_cast<HWND>(value.get<std::uintptr_t>());
}

// It is true only when the outer rectangle is exactly width x height (600 x 800 by default), the
// window is not maximized and all three resizing bits are set. Position is not checked. A handle
// for which GetWindowRect fails gives false.
bool constrained(HWND hwnd, LONG width = 600, LONG height = 800) {
    RECT r{};
    return ::GetWindowRect(hwnd, &r) && r.right - r.left == width && r.bottom - r.top == height &&
           !::IsZoomed(hwnd) && (::GetWindowLongW(hwnd, GWL_STYLE) & RESIZABLE) == RESIZABLE;
}

// The display scale this run was set up with (the scaled launcher run sets it); 96 otherwise.
UINT session_dpi() {
    // An unset variable, or one of 16 or more characters, gives 96. For a value that is too long,
    // GetEnvironmentVariableW returns the size it needs, so the length < 16 test rejects it. Text
    // that is not a number reads as 0.
    wchar_t text[16] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"CORVANE_TEST_DPI", text, 16);
    return length > 0 && length < 16 ? static_cast<UINT>(std::wcstoul(text, nullptr, 10)) : 96;
}

// Each test gets a scratch root holding fake program folders, a local application-data folder and
// a records folder. Environment variables point the launcher and the fake browsers there. os is
// the real system launcher, but its URL opener only records the address and reports success.
class LauncherOnWindows : public ::testing::Test {
  protected:
    // root is initialised from scratch, so scratch must stay declared first: members are
    // initialised in declaration order.
    test::ScratchFolder scratch{"corvane-launch"};
    const fs::path root = scratch.path();
    fs::path program_files;
    fs::path program_files_x86;
    fs::path local_app_data;
    fs::path records;
    // lines collects the diagnostic lines captured during launch(). opened collects the addresses
    // handed to the opener.
    Strings lines;
    Strings opened;
    std::unique_ptr<LauncherOs> os;
    std::vector<DWORD> started;

    // The query's ? and & show that such characters pass through quoting unchanged.
    const std::string url = "https://portal.brevant.example/tickets?a=1&b=2";

    // Environment variables are process-wide, and started processes inherit them. The default
    // record-only mode makes each fake browser exit once it has written its record, and tests that
    // need windows switch the mode first. The 20 seconds bound how long a window-mode browser
    // lives.
    void SetUp() override {
        program_files = root / L"Program Files";
        program_files_x86 = root / L"Program Files (x86)";
        // A folder name with a space and non-ASCII letters exercises the UTF-8 and UTF-16
        // conversions along the whole profile path.
        local_app_data = root / L"Users" / L"Zoë Ångström" / L"AppData" / L"Local";
        records = root / L"records";
        for (const auto& folder : {program_files, program_files_x86, local_app_data, records}) {
            fs::create_directories(folder);
        }
        set(L"ProgramFiles", program_files.wstring());
        set(L"ProgramFiles(x86)", program_files_x86.wstring());
        set(L"LOCALAPPDATA", local_app_data.wstring());
        set(L"CORVANE_FAKE_BROWSER_RECORD", records.wstring());
        set(L"CORVANE_FAKE_BROWSER_MODE", L"record-only");
        set(L"CORVANE_FAKE_BROWSER_SECONDS", L"20");
        // Returning Ok makes a fallback to the default browser count as done, so only the
        // launcher's own diagnostics reach lines.
        os = make_system_launcher_os([this](std::string_view address) -> Status {
            opened.emplace_back(address);
            return Ok{};
        });
    }

    // It ends every recorded fake browser and its helper child, and waits up to 5 s for each. They
    // have then ended before the fixture's members, the scratch folder among them, are destroyed.
    void TearDown() override {
        for (const json& record : all_records()) {
            for (const char* key : {"pid", "child_pid"}) {
                // Record-only browsers have no child_pid. A process that has already exited makes
                // OpenProcess return null, and it is skipped.
                if (!record.contains(key)) continue;
                HANDLE process =
                    ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, record[key].get<DWORD>());
                if (process == nullptr) continue;
                ::TerminateProcess(process, 0);
                ::WaitForSingleObject(process, 5000);
                ::CloseHandle(process);
            }
        }
    }

    void set(const wchar_t* name, const std::wstring& value) {
        ::SetEnvironmentVariableW(name, value.c_str());
    }

    // It creates the parent folders and overwrites any earlier copy, so installing twice at one
    // path works.
    fs::path install_fake_browser(const fs::path& where) {
        fs::create_directories(where.parent_path());
        fs::copy_file(program_folder() / L"launcher_fake_browser.exe", where,
                      fs::copy_options::overwrite_existing);
        return where;
    }

    // This is the msedge.exe path under the fake program folder, where most tests place the fake
    // browser.
    fs::path edge() const {
        return program_files / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
    }
    // The launcher is expected to use this profile folder under LOCALAPPDATA, and
    // expected_arguments passes it as --user-data-dir.
    fs::path profile() const { return local_app_data / L"Brevant" / L"Corvane" / L"browser-app"; }
    fs::path preferences() const { return profile() / L"Default" / L"Preferences"; }

    // The capture lives only for this call, so lines gets only what launch_portal_page reports.
    void launch() {
        DiagnosticCapture capture([this](std::string_view line) { lines.emplace_back(line); });
        launch_portal_page(*os, url);
    }

    // The error_code overload does not throw, so a records folder that cannot be read yields no
    // records. The extension check skips the fake browser's .part files.
    std::vector<json> all_records() {
        std::vector<json> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(records, error)) {
            if (entry.path().extension() != L".json") continue;
            // A record caught while its writer renames it into place is read on the next look.
            json record = json::parse(read_all(entry.path()), nullptr, false);
            if (!record.is_discarded()) found.push_back(std::move(record));
        }
        return found;
    }

    // The records of `count` started fake browsers, waiting for them to be written.
    std::vector<json> wait_for_records(std::size_t count) {
        // After 15 s it returns what it has, possibly fewer records, and the caller's size
        // assertion reports the timeout.
        const auto end = Clock::now() + std::chrono::seconds(15);
        std::vector<json> found = all_records();
        while (found.size() < count && Clock::now() < end) {
            pump(std::chrono::milliseconds(50));
            found = all_records();
        }
        return found;
    }

    // These are the arguments after the program path, in order. The 600,800 size and 80,60
    // position match FRESH.
    Strings expected_arguments(const std::string& profile_dir) const {
        return {"--app=" + url,
                "--window-size=600,800",
                "--window-position=80,60",
                "--user-data-dir=" + profile_dir,
                "--no-first-run",
                "--no-default-browser-check"};
    }

    // It drops element 0, the program path, which each test checks on its own. An empty list is
    // returned as it is, because begin() + 1 would be invalid on it.
    static Strings arguments_of(const json& record, const char* parser) {
        const auto all = record[parser].get<Strings>();
        return all.empty() ? all : Strings(all.begin() + 1, all.end());
    }
};

// In windows mode each fake browser shows a maximized main window, a helper window in a child
// process, an owned dialog and a decoy. The launcher must reshape only the main and helper
// windows.
TEST_F(LauncherOnWindows, StartsTheBrowserInAppModeAndHoldsItsWindowsToShape) {
    install_fake_browser(edge());
    set(L"CORVANE_FAKE_BROWSER_MODE", L"windows");
    // Two launches in a row: two browsers, each with its own watch thread.
    const auto start = Clock::now();
    launch();
    launch();
    // No diagnostics and no fallback may occur.
    EXPECT_EQ(lines, Strings{});
    EXPECT_EQ(opened, Strings{});

    const auto found = wait_for_records(2);
    ASSERT_EQ(found.size(), 2u);
    // After two launches the Preferences text is still exactly FRESH.
    EXPECT_EQ(read_all(preferences()), FRESH);
    for (const json& record : found) {
        // The C runtime's argv and CommandLineToArgvW must both return the same list.
        EXPECT_EQ(arguments_of(record, "crt"), expected_arguments(utf8(profile())));
        EXPECT_EQ(arguments_of(record, "shell"), expected_arguments(utf8(profile())));
        ASSERT_TRUE(record.contains("child_window")) << record.dump();
    }

    // The main windows start maximized at 500 x 400, and the helper windows start at 300 x 300
    // without resizing bits. Each must end up passing constrained().
    std::vector<HWND> app_windows;
    for (const json& record : found) {
        app_windows.push_back(as_window(record["main_window"]));
        app_windows.push_back(as_window(record["child_window"]));
    }
    // The watch threads give up after ten looks 250 ms apart, so this wait is only a bound.
    bool all_constrained = false;
    // Elapsed time is measured from before the first launch, so the 8 s bound covers both
    // launches.
    while (!all_constrained && Clock::now() - start < std::chrono::seconds(8)) {
        pump(std::chrono::milliseconds(20));
        all_constrained = std::all_of(app_windows.begin(), app_windows.end(),
                                      [](HWND w) { return constrained(w); });
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The time is only printed, not asserted.
    std::printf("app windows constrained %lld ms after the first launch\n",
                static_cast<long long>(took));
    for (HWND window : app_windows) {
        EXPECT_TRUE(constrained(window)) << testing::window_shape(window).dump();
    }
    // Let the watches run out, then check what they must leave alone.
    pump(std::chrono::milliseconds(3000));
    // Once unmaximized, the main window must sit at 80,60 to 680,860. The owned dialog and the
    // decoy must still have the exact shape they recorded at start.
    for (const json& record : found) {
        RECT r{};
        ::GetWindowRect(as_window(record["main_window"]), &r);
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{80, 60, 680, 860}))
            << "the main window keeps its position";
        EXPECT_EQ(testing::window_shape(as_window(record["dialog"])), record["dialog_shape"]);
        EXPECT_EQ(testing::window_shape(as_window(record["decoy"])), record["decoy_shape"]);
    }
}

// The browser sizes its app window in logical pixels, so at 125 % its correct window is 750 x 1000
// physical pixels. The watch, as per-monitor aware as the program, judges and fixes each window in
// the window's own scale: a right-sized one is left as it is, a maximized one comes back to
// 600 x 800 logical pixels.
TEST_F(LauncherOnWindows, AppWindowsKeepTheirLogicalSizeAtTheDisplayScale) {
    // Being per-monitor aware makes GetWindowRect report physical pixels, which is what the scaled
    // width and height are given in.
    shell::win32::enable_dpi_awareness();
    const UINT dpi = session_dpi();
    // At 120 DPI (125 %), MulDiv(600, 120, 96) is 750 and MulDiv(800, 120, 96) is 1000. At 96 DPI
    // the size stays 600 x 800.
    const LONG width = ::MulDiv(600, static_cast<int>(dpi), 96);
    const LONG height = ::MulDiv(800, static_cast<int>(dpi), 96);
    install_fake_browser(edge());
    set(L"CORVANE_FAKE_BROWSER_MODE", L"scaled");
    // The fake browser reads the mode when it starts. Waiting for the first record before
    // switching the mode keeps the first browser from starting maximized too.
    launch();
    const auto start = Clock::now();
    ASSERT_EQ(wait_for_records(1).size(), 1u);
    set(L"CORVANE_FAKE_BROWSER_MODE", L"scaled-maximized");
    launch();
    const auto found = wait_for_records(2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(lines, Strings{});

    HWND normal = nullptr;
    HWND maximized = nullptr;
    json normal_shape;
    for (const json& record : found) {
        // value() with a false default turns a missing key into a failure rather than a thrown
        // exception.
        ASSERT_TRUE(record.value("aware", false)) << record.dump();
        EXPECT_EQ(record["dpi"].get<UINT>(), dpi) << "the session is not at the scale it was given";
        const HWND window = as_window(record["main_window"]);
        // Records come in directory order, not launch order, so the maximized flag tells the two
        // windows apart.
        if (record["maximized"].get<bool>()) {
            maximized = window;
        } else {
            normal = window;
            normal_shape = record["main_shape"];
        }
    }
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(maximized, nullptr);
    // The loop runs until both windows pass or 8 s have passed since the first launch.
    while (!(constrained(maximized, width, height) && constrained(normal, width, height)) &&
           Clock::now() - start < std::chrono::seconds(8)) {
        pump(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(constrained(maximized, width, height)) << testing::window_shape(maximized).dump();
    // Let both watches run out: neither may shrink a window to 600 x 800 physical pixels later.
    pump(std::chrono::milliseconds(3000));
    EXPECT_TRUE(constrained(normal, width, height)) << testing::window_shape(normal).dump();
    EXPECT_TRUE(constrained(maximized, width, height)) << testing::window_shape(maximized).dump();
    // Only the rectangle is compared. The normal window was already at its scaled size, so the
    // watch must neither move nor resize it.
    EXPECT_EQ(testing::window_shape(normal)["rect"], normal_shape["rect"])
        << "the right-sized window was moved or resized";
}

// The quoting of windows_command_line is checked twice: by CommandLineToArgvW in this process, and
// by a real process start, where both of the fake browser's parsers must return the same list.
TEST_F(LauncherOnWindows, ArgumentsRoundTripThroughTheRealParsers) {
    const fs::path browser = install_fake_browser(edge());
    // The list covers empty and whitespace-only arguments, embedded quotes, trailing backslashes
    // before the closing quote, runs of backslashes before a quote, leading double backslashes,
    // shell metacharacters, non-ASCII text and a trailing quote.
    const Strings arguments = {"plain",
                               "with space",
                               "tab\there",
                               "",
                               " ",
                               "say \"hi\"",
                               "\"",
                               "trailing\\",
                               "trailing space\\",
                               "back\\\"quote",
                               "back\\\\\"quote two",
                               "\\\\server\\share\\",
                               "--app=https://portal.brevant.example/tickets?a=1&b=2",
                               "a & b | c ^ d",
                               "Zoë 日本語",
                               "end quote\""};
    const std::string program = utf8(browser);

    const std::wstring line = to_utf16(windows_command_line(program, arguments));
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    Strings in_process;
    // Index 0 is the program, so it is skipped.
    for (int i = 1; i < count; ++i) in_process.push_back(to_utf8(parsed[i]));
    ::LocalFree(parsed);
    EXPECT_EQ(in_process, arguments);

    auto pid = os->create_process(program, arguments);
    ASSERT_TRUE(pid.ok()) << pid.error();
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    // The id from create_process must be that of the started process itself.
    EXPECT_EQ(found[0]["pid"].get<std::uint32_t>(), pid.value());
    // The runtime's argv[0] must be the program path exactly as given.
    EXPECT_EQ(found[0]["crt"][0].get<std::string>(), program);
    EXPECT_EQ(arguments_of(found[0], "crt"), arguments);
    EXPECT_EQ(arguments_of(found[0], "shell"), arguments);
}

// A directory at the msedge.exe path is not taken for a browser. With no other candidate, one line
// is logged, the URL goes to the opener and no profile folder is created.
TEST_F(LauncherOnWindows, WithoutABrowserTheAddressGoesToTheDefaultBrowser) {
    // A folder in the Edge place is no browser.
    fs::create_directories(edge());
    launch();
    EXPECT_EQ(lines, Strings{"Edge/Chrome not found; opening " + url + " in the default browser"});
    EXPECT_EQ(opened, Strings{url});
    EXPECT_FALSE(fs::exists(local_app_data / L"Brevant"));
}

// The directory at the edge() path is passed over, and the fake browser at the chrome.exe path
// under the x86 folder is started with the usual arguments.
TEST_F(LauncherOnWindows, AFolderInTheEdgePlaceIsSkippedForChrome) {
    fs::create_directories(edge());
    const fs::path chrome = install_fake_browser(program_files_x86 / L"Google" / L"Chrome" /
                                                 L"Application" / L"chrome.exe");
    launch();
    EXPECT_EQ(lines, Strings{});
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    // The candidate joins the folder with the install path as written, forward slashes and all.
    EXPECT_EQ(found[0]["crt"][0].get<std::string>(),
              utf8(program_files_x86) + "\\Google/Chrome/Application/chrome.exe");
    EXPECT_EQ(arguments_of(found[0], "crt"), expected_arguments(utf8(profile())));
}

// A text file at the browser path cannot be started. The single diagnostic must have the fixed
// prefix and suffix with a non-empty reason between them, and the URL goes to the opener.
TEST_F(LauncherOnWindows, AFileThatIsNoProgramFallsBack) {
    write_all(edge(), "this is not a program\r\n");
    launch();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "app-window launch failed (";
    const std::string suffix = "); falling back to default browser";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix) << lines[0];
    ASSERT_GT(lines[0].size(), prefix.size() + suffix.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - suffix.size()), suffix) << lines[0];
    EXPECT_EQ(opened, Strings{url});
}

// A file named blocker stands where LOCALAPPDATA's folder should be. The profile folder cannot be
// created, so one diagnostic is logged, and the browser still gets the intended --user-data-dir.
TEST_F(LauncherOnWindows, AnUnwritableProfileStillStartsTheBrowser) {
    install_fake_browser(edge());
    // A file where a folder of the profile path should be: no folder can be made below it.
    const fs::path blocker = root / L"blocker";
    write_all(blocker, "a file");
    set(L"LOCALAPPDATA", (blocker / L"Local").wstring());
    launch();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("browser profile dir failed: ", 0), 0u) << lines[0];
    // The check makes sure a reason follows the prefix.
    EXPECT_GT(lines[0].size(), std::string("browser profile dir failed: ").size());
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(
        arguments_of(found[0], "crt"),
        expected_arguments(utf8(blocker / L"Local" / L"Brevant" / L"Corvane" / L"browser-app")));
    EXPECT_EQ(opened, Strings{});
}

// An unpaired surrogate makes LOCALAPPDATA unusable, so the profile goes below HOME. The backslash
// joins HOME to a forward-slash suffix, and the fresh Preferences are written there.
TEST_F(LauncherOnWindows, AVariableThatIsNotUnicodeCountsAsUnset) {
    install_fake_browser(edge());
    // An unpaired surrogate: no Unicode text at all, so the next rule, HOME, decides.
    set(L"LOCALAPPDATA", local_app_data.wstring() + L"\xD800");
    const fs::path home = root / L"home";
    set(L"HOME", home.wstring());
    launch();
    EXPECT_EQ(lines, Strings{});
    const auto found = wait_for_records(1);
    ASSERT_EQ(found.size(), 1u);
    const std::string profile_dir = utf8(home) + "\\.local/share/brevant/corvane/browser-app";
    EXPECT_EQ(arguments_of(found[0], "crt"), expected_arguments(profile_dir));
    EXPECT_EQ(read_all(home / L".local" / L"share" / L"brevant" / L"corvane" / L"browser-app" /
                       L"Default" / L"Preferences"),
              FRESH);
}

// Each case writes the original Preferences, may hold the file open, launches, and then checks the
// diagnostics, the final text, any leftover files and that the browser started.
TEST_F(LauncherOnWindows, PreferencesAreReplacedWholeOrLeftAlone) {
    install_fake_browser(edge());
    // merged keeps the original's keys, adds both placements, and lists the keys in sorted order.
    const std::string original = "{\"zeta\":1,\"browser\":{\"show_home_button\":true}}";
    const std::string merged =
        "{\"browser\":{\"app_window_placement\":{\"bottom\":860,\"left\":80,\"maximized\":false,"
        "\"right\":680,\"top\":60},\"show_home_button\":true,\"window_placement\":{\"bottom\":860,"
        "\"left\":80,\"maximized\":false,\"right\":680,\"top\":60}},\"zeta\":1}";
    struct Case {
        const char* what;
        bool hold;           // another process has the file open
        DWORD holder_share;  // what that opener lets others do
        bool reports;
        std::string content;  // afterwards
    };
    // With share 0 the launcher cannot even read the file. With read and write sharing but no
    // delete sharing it can read, but it cannot replace the file. In both cases the original must
    // survive.
    const Case cases[] = {
        {"free", false, 0, false, merged},
        // Not readable: our settings must not replace what we could not read.
        {"held exclusively", true, 0, true, original},
        // Readable but not replaceable: the old file stays whole.
        {"held without delete sharing", true, FILE_SHARE_READ | FILE_SHARE_WRITE, true, original},
    };
    int launches = 0;
    for (const auto& c : cases) {
        // Each case starts from the original text, whatever the case before it left.
        write_all(preferences(), original);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.hold) {
            holder = ::CreateFileW(preferences().c_str(), GENERIC_READ, c.holder_share, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.what;
        }
        lines.clear();
        launch();
        ++launches;
        // The holder is closed right after launch, so read_all below can open the file.
        if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
        if (c.reports) {
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0].rfind("browser profile prefs failed: ", 0), 0u) << lines[0];
        } else {
            EXPECT_EQ(lines, Strings{}) << c.what;
        }
        EXPECT_EQ(read_all(preferences()), c.content) << c.what;
        Strings left_over;
        // No temporary file may stay beside Preferences, even when the replacement failed.
        for (const auto& entry : fs::directory_iterator(preferences().parent_path())) {
            if (entry.path().filename() != L"Preferences") left_over.push_back(utf8(entry.path()));
        }
        EXPECT_EQ(left_over, Strings{}) << c.what;
        // The browser starts whatever became of its settings.
        EXPECT_EQ(wait_for_records(launches).size(), static_cast<std::size_t>(launches)) << c.what;
    }
}

TEST_F(LauncherOnWindows, ANewWriteRemovesTheTemporariesOfEndedWriters) {
    // A writer that ends between creating its temporary file and moving it over the target leaves
    // the file behind; the next write removes it, and nothing else.
    const fs::path folder = root / L"replace";
    fs::create_directories(folder);
    const std::wstring own = std::to_wstring(::GetCurrentProcessId());
    const std::wstring ended = L"4000000000";  // no process has this id
    // Only the first name matches Preferences.tmp-<ended process id>-<number>. The others have a
    // living owner, no id, a non-numeric tail, or another target name.
    const std::vector<std::wstring> planted = {
        L"Preferences.tmp-" + ended + L"-7",
        L"Preferences.tmp-" + own + L"-999999",
        L"Preferences.tmp-notes",
        L"Preferences.tmp-" + ended + L"-x",
        L"Other.tmp-" + ended + L"-1",
    };
    for (const auto& name : planted) write_all(folder / name, "left over");
    // replace_file must both write the target and remove only the ended writer's temporary file.
    ASSERT_TRUE(os->replace_file(utf8(folder / L"Preferences"), "new").ok());
    Strings left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(utf8(entry.path().filename()));
    }
    std::sort(left.begin(), left.end());
    // kept is every planted name except the first, plus Preferences.
    Strings kept = {"Other.tmp-4000000000-1", "Preferences", "Preferences.tmp-4000000000-x",
                    "Preferences.tmp-" + utf8(own) + "-999999", "Preferences.tmp-notes"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    EXPECT_EQ(read_all(folder / L"Preferences"), "new");
}

}  // namespace
}  // namespace corvane
