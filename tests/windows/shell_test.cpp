// The real tray program under Wine: start-up, tray icon and menu, hand-over, login entry and exit.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/win32_text.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

const std::wstring RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring APPROVED_KEY =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const std::wstring HANDOVER_CLASS = L"example.brevant.corvane.supporttray-sic";
const std::wstring HANDOVER_TITLE = L"example.brevant.corvane.supporttray-siw";
const std::string TICKETS = "https://portal.brevant.example/tickets";

class TrayProgram : public ::testing::Test {
  protected:
    void start(const StartOptions& options = {}) { ASSERT_TRUE(program.start(options)); }
    void choose_from_menu(const std::vector<WORD>& keys) {
        ASSERT_TRUE(program.choose_from_menu(keys));
    }

    // Lets queued events be handled and their pages be recorded, then gives what was recorded.
    std::vector<std::string> settled_lines(std::size_t expected) {
        recorder.wait_lines(expected);
        Sleep(500);
        return recorder.lines();
    }

    UrlRecorder recorder;
    TrayDriver program{program_path()};
};

std::vector<BYTE> bytes_of(const std::wstring& text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

TEST_F(TrayProgram, FirstStartShowsOnlyTheIconAndRewritesTheLoginEntry) {
    // A stale entry from an older place, switched off by the user.
    const std::wstring stale = L"C:\\old\\brevant-portal-tray.exe ";
    const BYTE switched_off[12] = {0x03, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(write_registry_value(HKEY_CURRENT_USER, RUN_KEY, L"Corvane", REG_SZ, stale.c_str(),
                                     static_cast<DWORD>((stale.size() + 1) * 2)));
    ASSERT_TRUE(write_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, L"Corvane", REG_BINARY,
                                     switched_off, sizeof(switched_off)));
    start();

    const auto run = read_registry_value(HKEY_CURRENT_USER, RUN_KEY, L"Corvane");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run->data, bytes_of(L"\"" + program_path() + L"\" "));
    const auto approved = read_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, L"Corvane");
    ASSERT_TRUE(approved.has_value());
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_EQ(shown_tray_tooltips(), std::vector<std::wstring>{L"Brevant Corvane Portal"});
    EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(approved->data, std::vector<BYTE>({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The hand-over window has its known class, title and styles, and takes no room.
    const HWND handover = FindWindowW(HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str());
    ASSERT_NE(handover, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(handover, &owner);
    EXPECT_EQ(owner, program.process().id());
    const auto ex_style = static_cast<DWORD>(GetWindowLongW(handover, GWL_EXSTYLE));
    const DWORD wanted_ex = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    EXPECT_EQ(ex_style & wanted_ex, wanted_ex);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(handover, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE),
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE));

    Sleep(1000);
    EXPECT_TRUE(program.process().running());
    for (const HWND window : windows_of(program.process().id(), nullptr, true)) {
        RECT rect{};
        GetWindowRect(window, &rect);
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        EXPECT_TRUE(IsRectEmpty(&rect))
            << "a window of the program can be seen: class " << std::filesystem::path(name).string()
            << " at " << rect.left << "," << rect.top << " " << rect.right - rect.left << "x"
            << rect.bottom - rect.top;
    }
    EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(TrayProgram, AMovedProgramRewritesTheEntryWithItsQuotedNewPath) {
    // Unquoted, a path with blanks would let the logon start "C:\Program.exe" instead.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        std::wstring(temp) + L"Corvane Moved " + std::to_wstring(GetCurrentProcessId());
    const std::wstring moved = folder + L"\\brevant portal tray.exe";
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(program_path().c_str(), moved.c_str(), FALSE));
    TrayDriver moved_program(moved);
    ASSERT_TRUE(moved_program.start());
    const auto run = read_registry_value(HKEY_CURRENT_USER, RUN_KEY, L"Corvane");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->data, bytes_of(L"\"" + moved + L"\" "));
    moved_program.stop();
    DeleteFileW(moved.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(TrayProgram, TheLoginEntryStartWritesTheEntryAndNothingElse) {
    // What the package has each user's logon run once: also beside a running instance it only
    // writes the entry, hands nothing over and shows nothing.
    start();
    delete_registry_value(HKEY_CURRENT_USER, RUN_KEY, L"Corvane");
    delete_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, L"Corvane");
    Process entry_only(program_path(), StartOptions{.extra_arguments = {L"--login-entry"}});
    ASSERT_TRUE(entry_only.started());
    EXPECT_EQ(entry_only.wait_exit(20s), std::optional<DWORD>(0u));
    const auto run = read_registry_value(HKEY_CURRENT_USER, RUN_KEY, L"Corvane");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->data, bytes_of(L"\"" + program_path() + L"\" "));
    const auto approved = read_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, L"Corvane");
    ASSERT_TRUE(approved.has_value());
    EXPECT_EQ(approved->data, std::vector<BYTE>({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(shown_tray_icons(), 1);
    // With anything more on its command line it is an ordinary second start, which hands over.
    Process second(program_path(), StartOptions{.extra_arguments = {L"--login-entry", L"x"}});
    EXPECT_EQ(second.wait_exit(20s), std::optional<DWORD>(0u));
    EXPECT_EQ(settled_lines(1), std::vector<std::string>{TICKETS});
    program.stop();
}

TEST_F(TrayProgram, OnlyALeftButtonReleaseOnTheIconOpensTheTicketList) {
    // No Edge or Chrome here: the launcher falls back to the default browser, which records.
    const std::wstring errors = temp_file(L"click-stderr.txt");
    start(StartOptions{.stderr_file = errors});
    for (const UINT quiet : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONUP, WM_MOUSEMOVE}) {
        post_tray_mouse(program.tray(), quiet);
    }
    // A double click as the shell sends it (press, release, NIN_SELECT, double click, release,
    // NIN_SELECT): one ticket list, not one per release.
    post_tray_gesture(program.tray(), TrayGesture::double_click, {});
    EXPECT_EQ(settled_lines(1), std::vector<std::string>{TICKETS});
    EXPECT_EQ(popup_menu_of(program.process().id()), nullptr) << "a left click opened the menu";
    EXPECT_EQ(read_file(errors),
              "Edge/Chrome not found; opening " + TICKETS + " in the default browser\r\n");
    program.stop();
    DeleteFileW(errors.c_str());
}

TEST_F(TrayProgram, KeyboardUsersOpenTheTicketListAndTheMenuAtTheIcon) {
    // Win+B, then Enter on the icon; then Shift+F10, which the shell anchors at the icon.
    start();
    const POINT icon_at{500, 400};
    SetCursorPos(30, 30);
    // Enter comes as two NIN_KEYSELECT: one ticket list.
    post_tray_gesture(program.tray(), TrayGesture::enter, icon_at);
    EXPECT_EQ(settled_lines(1), std::vector<std::string>{TICKETS});
    EXPECT_EQ(popup_menu_of(program.process().id()), nullptr);
    post_tray_gesture(program.tray(), TrayGesture::shift_f10, icon_at);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = popup_menu_of(program.process().id())); }));
    RECT shown{};
    GetWindowRect(menu, &shown);
    EXPECT_LE(std::abs(shown.left - icon_at.x), 2) << shown.left;
    EXPECT_LE(std::abs(shown.top - icon_at.y), 2) << shown.top;
    press_keys(menu, {VK_ESCAPE});
    EXPECT_TRUE(wait_until([&] { return popup_menu_of(program.process().id()) == nullptr; }));
    program.stop();
}

TEST_F(TrayProgram, PortalPagesOpenInTheAppWindowAndThePortalHomeInTheDefaultBrowser) {
    // A stand-in browser where the launcher looks for Edge; it records how it was started.
    const std::wstring root = temp_file(L"browser");
    const std::wstring edge = root + L"\\Program Files\\Microsoft\\Edge\\Application";
    const std::wstring records = root + L"\\records";
    for (const std::wstring& folder :
         {root, root + L"\\Program Files", root + L"\\Program Files\\Microsoft",
          root + L"\\Program Files\\Microsoft\\Edge", edge, records, root + L"\\Local"}) {
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    ASSERT_TRUE(CopyFileW(build_file("bin/launcher_fake_browser.exe").c_str(),
                          (edge + L"\\msedge.exe").c_str(), FALSE));
    const std::wstring errors = root + L"\\stderr.txt";
    start(StartOptions{.stderr_file = errors,
                       // Wine sets a 64-bit program's ProgramFiles from ProgramW6432 at start.
                       .environment = {{L"ProgramFiles", root + L"\\Program Files"},
                                       {L"ProgramW6432", root + L"\\Program Files"},
                                       {L"LOCALAPPDATA", root + L"\\Local"},
                                       {L"CORVANE_FAKE_BROWSER_RECORD", records},
                                       {L"CORVANE_FAKE_BROWSER_MODE", L"record-only"},
                                       {L"CORVANE_FAKE_BROWSER_SECONDS", L"5"}}});

    post_tray_mouse(program.tray(), WM_LBUTTONUP);
    choose_from_menu({VK_DOWN, VK_RETURN});                                      // New Ticket
    choose_from_menu({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // Open Portal
    std::vector<std::string> started;
    EXPECT_TRUE(
        wait_until([&] { return (started = read_files(records, L"record-*.json")).size() >= 2; }));
    Sleep(500);
    started = read_files(records, L"record-*.json");
    ASSERT_EQ(started.size(), 2u) << "one browser start for each portal page; the program said: "
                                  << read_file(errors);
    const std::string tickets_app = "--app=" + TICKETS + "\"";
    const std::string new_ticket_app = "--app=" + TICKETS + "/new\"";
    EXPECT_EQ(std::count_if(
                  started.begin(), started.end(),
                  [&](const std::string& r) { return r.find(tickets_app) != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(started.begin(), started.end(),
                            [&](const std::string& r) {
                                return r.find(new_ticket_app) != std::string::npos;
                            }),
              1);
    EXPECT_EQ(settled_lines(1), std::vector<std::string>{"https://portal.brevant.example"});
    program.stop();
    for (const std::string& record : started) {
        const std::size_t at = record.find("\"pid\":");
        if (at == std::string::npos) continue;
        const auto pid = static_cast<DWORD>(std::strtoul(record.c_str() + at + 6, nullptr, 10));
        if (HANDLE browser = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            TerminateProcess(browser, 0);
            WaitForSingleObject(browser, 5000);
            CloseHandle(browser);
        }
    }
}

TEST_F(TrayProgram, MenuEntriesOpenTheirAddresses) {
    struct Case {
        const char* entry;
        std::vector<WORD> keys;
        std::string address;
    };
    // Top level: New Ticket, Manage Tickets, Contact info >, Remote Support, Open Portal, Quit.
    // Contact info: Email, Phone, Website, Remote Support: Click here, Copy email, Copy phone,
    // Copy website, Show contact card. Opening a submenu selects its first entry.
    const std::vector<Case> cases = {
        {"New Ticket", {VK_DOWN, VK_RETURN}, "https://portal.brevant.example/tickets/new"},
        {"Manage Tickets", {VK_DOWN, VK_DOWN, VK_RETURN}, TICKETS},
        {"Remote Support",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         "https://brevant.remote-assist.example/"},
        {"Open Portal",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         "https://portal.brevant.example"},
        {"Email",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN},
         "mailto:support@brevant.example"},
        {"Website",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN},
         "https://www.brevant.example"},
        {"Remote Support: Click here",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         "https://brevant.remote-assist.example/"},
    };
    start();
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        choose_from_menu(c.keys);
        expected.push_back(c.address);
        const auto lines = recorder.wait_lines(expected.size());
        ASSERT_EQ(lines.size(), expected.size());
        EXPECT_EQ(lines.back(), c.address);
    }
    EXPECT_EQ(settled_lines(expected.size()).size(), expected.size()) << "an extra page opened";
    EXPECT_TRUE(program.process().running());
}

TEST_F(TrayProgram, CopyEntriesPutTheirTextsOnTheClipboard) {
    struct Case {
        const char* entry;
        int downs_in_submenu;  // from its first entry
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"Phone: 800-555-0142", 1, L"800-555-0142"},
        {"Copy email", 4, L"support@brevant.example"},
        {"Copy phone", 5, L"800-555-0142"},
        {"Copy website", 6, L"https://www.brevant.example"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::vector<WORD> keys = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT};
        keys.insert(keys.end(), static_cast<std::size_t>(c.downs_in_submenu), VK_DOWN);
        keys.push_back(VK_RETURN);
        // Right after another program wrote, Wine's own clipboard bridge to X can hold the
        // clipboard for longer than the copy's attempts last; the copy then fails silently and
        // leaves "before" in place, as it must. Only that case is tried again.
        bool copied = false;
        for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
            ASSERT_TRUE(set_clipboard(L"before"));
            choose_from_menu(keys);
            copied = wait_until([&] { return clipboard_text() == c.text; }, 5s);
            if (!copied && clipboard_text() != L"before") break;
        }
        EXPECT_TRUE(copied) << "clipboard holds " << (clipboard_text() ? "other text" : "no text");
    }
    EXPECT_TRUE(settled_lines(0).empty()) << "a copy entry opened a page";
}

TEST_F(TrayProgram, ShowContactCardFallsBackToAMessageBoxWithOrWithoutStandardError) {
    // Wine has no web view runtime and no WebView2Loader.dll beside the program: every request
    // writes one line and shows the contact details instead, and the next request tries again.
    const std::string line = "contact window failed: WebView2Loader.dll could not be loaded: ";
    for (const bool with_stderr : {true, false}) {
        SCOPED_TRACE(with_stderr ? "standard error to a file" : "no standard error");
        const std::wstring errors = temp_file(L"card-stderr.txt");
        DeleteFileW(errors.c_str());
        start(StartOptions{.stderr_file = with_stderr ? errors : L""});
        for (int request = 1; request <= 2; ++request) {
            SCOPED_TRACE("request " + std::to_string(request));
            const std::vector<WORD> card = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN};
            choose_from_menu(card);
            HWND box = nullptr;
            ASSERT_TRUE(wait_until(
                [&] { return (box = message_box_of(program.process().id(), L"Brevant, LLC")); }));
            EXPECT_EQ(message_box_text(box),
                      L"Brevant, LLC\n\nEmail: support@brevant.example\nPhone: 800-555-0142\n\n"
                      L"Website: www.brevant.example\nRemote Support: Click here "
                      L"(https://brevant.remote-assist.example/)");
            EXPECT_EQ(message_box_buttons(box), std::vector<std::wstring>{L"OK"});
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(wait_until(
                [&] { return !message_box_of(program.process().id(), L"Brevant, LLC"); }));
            EXPECT_TRUE(program.process().running());
            EXPECT_TRUE(tray_icon_exists(program.tray()));
        }
        if (with_stderr) {
            // Standard error is a text stream: its line feeds reach the file as CR LF.
            const std::string written = read_file(errors);
            std::vector<std::string> lines;
            for (std::size_t start_at = 0, end;
                 (end = written.find("\r\n", start_at)) != std::string::npos; start_at = end + 2) {
                lines.push_back(written.substr(start_at, end - start_at));
            }
            ASSERT_EQ(lines.size(), 2u) << written;
            for (const auto& written_line : lines)
                EXPECT_EQ(written_line.rfind(line, 0), 0u) << written_line;
        }
        program.stop();
        DeleteFileW(errors.c_str());
    }
    EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(TrayProgram, QuitEndsWithStatusZero) {
    start();
    choose_from_menu({VK_UP, VK_RETURN});  // upwards from the top wraps round to Quit
    const auto status = program.process().wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0u);
    // That the icon leaves the notification area is not asserted here: under Wine the icons of
    // an ending process go with its windows whether or not it removed them itself, so a check
    // made after the end cannot tell the program's removal from Wine's. (On Windows a forgotten
    // icon stays until the pointer passes.) tray_icon_test.cpp checks the removal right after
    // it, where only the program's own removal can have taken the icon away.
    EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(TrayProgram, SecondStartHandsOverAndEndsWithoutAnIcon) {
    start();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    Process second(program_path(),
                   StartOptions{.extra_arguments = {L"--extra", L"a|b", L"n\u00e4me \u2713"},
                                .working_directory = temp});
    ASSERT_TRUE(second.started());
    const auto status = second.wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the second start did not end";
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(settled_lines(1), std::vector<std::string>{TICKETS});
    EXPECT_EQ(shown_tray_icons(), 1);
    EXPECT_TRUE(program.process().running());
    EXPECT_TRUE(tray_icon_exists(program.tray()));
}

// Stands in for a running instance whose hand-over window appears only after a while.
struct LateInstance {
    static inline std::vector<std::pair<ULONG_PTR, std::string>> received;

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            received.emplace_back(
                data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData));
            return 1;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

TEST_F(TrayProgram, StartLooksBrieflyForTheRunningInstancesWindow) {
    // The mutex exists (another instance is starting) but its window is not there yet.
    // Whatever happens here, later tests must not find this mutex, class or window.
    const std::unique_ptr<void, decltype(&CloseHandle)> mutex(
        CreateMutexW(nullptr, TRUE, L"example.brevant.corvane.supporttray-sim"), &CloseHandle);
    ASSERT_NE(mutex, nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &LateInstance::window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = HANDOVER_CLASS.c_str();
    ASSERT_NE(RegisterClassExW(&window_class), 0);
    const std::unique_ptr<const wchar_t, void (*)(const wchar_t*)> registered(
        HANDOVER_CLASS.c_str(),
        [](const wchar_t* name) { UnregisterClassW(name, GetModuleHandleW(nullptr)); });

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = temp;
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    const std::vector<std::wstring> arguments = {L"--extra", L"a|b", L"n\u00e4me \u2713"};

    // The window appears 300 ms after the start: the start hands over to it and ends.
    LateInstance::received.clear();
    Process late(program_path(),
                 StartOptions{.extra_arguments = arguments, .working_directory = folder});
    ASSERT_TRUE(late.started());
    // A running instance keeps reading its messages: a thread that has read none for a few
    // seconds (this test's, after the earlier tests) counts as hung, and the start's send gives up
    // on it at once.
    const ULONGLONG appear_at = GetTickCount64() + 300;
    for (ULONGLONG now = GetTickCount64(); now < appear_at; now = GetTickCount64()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(appear_at - now),
                                  QS_ALLINPUT);
    }
    std::unique_ptr<HWND__, decltype(&DestroyWindow)> window(
        CreateWindowExW(0, HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str(), WS_POPUP, 0, 0, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr),
        &DestroyWindow);
    ASSERT_NE(window, nullptr);
    HANDLE process = late.handle();
    while (MsgWaitForMultipleObjects(1, &process, FALSE, 20000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    const auto status = late.wait_exit(0ms);
    ASSERT_TRUE(status.has_value()) << "the start did not end";
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(tray_window_of(late.id()), nullptr);
    ASSERT_EQ(LateInstance::received.size(), 1u);
    EXPECT_EQ(LateInstance::received[0].first, 1542u);
    std::string expected = to_utf8(folder) + "|" + to_utf8(program_path());
    for (const auto& argument : arguments) expected += "|" + to_utf8(argument);
    expected.push_back('\0');
    EXPECT_EQ(LateInstance::received[0].second, expected);
    // A holder that never shows a window, or that lets the mutex go: handover_test.cpp.
}

TEST_F(TrayProgram, MalformedHandOversAreReadWithinTheirBytes) {
    start();
    const HWND handover = FindWindowW(HANDOVER_CLASS.c_str(), HANDOVER_TITLE.c_str());
    ASSERT_NE(handover, nullptr);
    std::mt19937 random(1542);
    std::string noise(65536, '\0');
    for (char& c : noise) c = static_cast<char>(random() % 256);
    struct Case {
        const char* name;
        ULONG_PTR tag;
        std::string payload;
        bool opens_tickets;
    };
    const std::vector<Case> cases = {
        {"no terminating zero", 1542, "C:\\somewhere|prog.exe|--flag", true},
        {"random bytes", 1542, noise, true},
        {"empty", 1542, "", true},
        {"other tag", 1543, "C:\\x|prog.exe", false},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COPYDATASTRUCT data{c.tag, static_cast<DWORD>(c.payload.size()),
                            c.payload.empty() ? nullptr : const_cast<char*>(c.payload.data())};
        DWORD_PTR answer = 0;
        ASSERT_NE(SendMessageTimeoutW(handover, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                      SMTO_ABORTIFHUNG, 20000, &answer),
                  0)
            << "the running instance did not answer";
        EXPECT_EQ(answer, 1u);
        if (c.opens_tickets) ++expected;
        EXPECT_EQ(settled_lines(expected).size(), expected);
    }
    EXPECT_TRUE(program.process().running());
    EXPECT_TRUE(tray_icon_exists(program.tray()));
}

TEST_F(TrayProgram, IconComesBackAfterTheTaskbarIsCreatedAgain) {
    start();
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    for (const bool taskbar_lost_it : {false, true}) {
        SCOPED_TRACE(taskbar_lost_it ? "icon gone" : "icon still there");
        if (taskbar_lost_it) {
            remove_tray_icon(program.tray());
            ASSERT_FALSE(tray_icon_exists(program.tray()));
        }
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, taskbar_created, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        EXPECT_TRUE(wait_until([&] { return tray_icon_exists(program.tray()); }, 5s));
        EXPECT_EQ(shown_tray_icons(), 1);
        EXPECT_EQ(shown_tray_tooltips(), std::vector<std::wstring>{L"Brevant Corvane Portal"});
    }
    EXPECT_TRUE(program.process().running());
}

// The names of the modules loaded in `process`, in lower case.
std::vector<std::wstring> loaded_modules(HANDLE process) {
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, modules.data(),
                              static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed,
                              LIST_MODULES_ALL)) {
        return {};
    }
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::wstring> names;
    for (const HMODULE module : modules) {
        wchar_t name[MAX_PATH] = {};
        if (GetModuleBaseNameW(process, module, name, MAX_PATH) == 0) continue;
        std::wstring lower = name;
        for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
        names.push_back(lower);
    }
    return names;
}

TEST_F(TrayProgram, AStartLoadsNoComWhereTheTaskbarsWindowNamesTheShell) {
    // Under Wine every process counts as elevated and no desktop window is named, but the
    // taskbar's window is there: whether the program runs above the desktop's level is worked out
    // from its process, without COM (which would stay loaded for the whole run).
    ASSERT_NE(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr);
    start();
    const auto loaded = loaded_modules(program.process().handle());
    ASSERT_NE(std::find(loaded.begin(), loaded.end(), L"shell32.dll"), loaded.end())
        << "the module list cannot be read";
    for (const std::wstring com : {L"ole32.dll", L"oleaut32.dll", L"combase.dll"}) {
        EXPECT_EQ(std::find(loaded.begin(), loaded.end(), com), loaded.end())
            << std::filesystem::path(com).string() << " is loaded";
    }
    program.stop();
}

TEST_F(TrayProgram, StartUpFailureEndsWith101AndSaysWhy) {
    // Another object holding the guard's mutex name makes building fail.
    HANDLE squatter =
        CreateEventW(nullptr, TRUE, FALSE, L"example.brevant.corvane.supporttray-sim");
    ASSERT_NE(squatter, nullptr);
    const std::wstring errors = temp_file(L"startup-stderr.txt");
    Process failing(program_path(), StartOptions{.stderr_file = errors});
    const auto status = failing.wait_exit(20s);
    CloseHandle(squatter);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 101u);
    const std::string line = read_file(errors);
    EXPECT_EQ(
        line.rfind(
            "error while running Brevant Corvane Portal tray: single instance mutex failed: ", 0),
        0u)
        << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    DeleteFileW(errors.c_str());
}

}  // namespace
}  // namespace corvane::testing
