/*
 * Helpers that let the Windows tests start programs under Wine and drive them from outside.
 * Process launches a program with quoted arguments, an optional environment block, a working
 * folder and a standard-error file, and kills it when it is destroyed, removing its tray icon
 * first. The tray helpers find a program's tray window by class and post notification-icon
 * callback messages to it in the fourth-version layout, and TrayDriver builds on them to start the
 * program, wait for its icon and pick menu items by key. Other helpers read message boxes, tray
 * tooltips, the registry, the clipboard and files, and UrlRecorder turns the URLs a program opens
 * into lines of a file.
 */
#include "windows/program_driver.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <thread>

namespace corvane::testing {

// Wine shows the Unix root as drive Z: by default, so a Unix path is mapped by prefixing Z: and
// turning each slash into a backslash: "/tmp/b/x.exe" becomes "Z:\tmp\b\x.exe". Each byte is
// widened on its own, so only ASCII paths map one to one.
std::wstring windows_path(const std::string& unix_path) {
    std::wstring path = L"Z:";
    for (const char c : unix_path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return path;
}

// Build outputs are found below the folder named by CORVANE_BINARY_DIR, or below the current
// folder when that variable is unset.
std::wstring build_file(const std::string& relative) {
    const char* dir = std::getenv("CORVANE_BINARY_DIR");
    return windows_path(std::string(dir != nullptr ? dir : ".") + "/" + relative);
}

std::wstring program_path() {
    return build_file("bin/brevant-portal-tray.exe");
}

// Polls every 20 ms until the deadline, then checks once more, so a condition that turns true
// during the last sleep still counts and a zero timeout still makes one check.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

namespace {

std::wstring quote(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Environment names are compared in upper case because Windows treats them case-insensitively.
std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper(c));
    return text;
}

// The test's environment with `changes` applied, as a block for CreateProcessW.
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* current = GetEnvironmentStringsW();
    // The search for '=' starts at index 1 so that entries whose names begin with '=', such as the
    // per-drive current folders, keep that character in their name. A change drops every entry of
    // the same name in any case: changing LOCALAPPDATA drops "LocalAppData=..." and then adds
    // "LOCALAPPDATA=<value>".
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        const std::wstring name = upper(text.substr(0, text.find(L'=', 1)));
        const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return upper(change.first) == name;
        });
        if (!replaced) entries.push_back(text);
    }
    FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : changes) entries.push_back(name + L"=" + value);
    // Entries are sorted case-insensitively, the order Windows expects in an environment block.
    // The block ends with one extra null after the last entry's own terminator.
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring& a, const std::wstring& b) { return upper(a) < upper(b); });
    std::wstring block;
    for (const auto& entry : entries) block += entry + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

// Each argument is quoted separately and joined by spaces after the quoted program path, which
// serves as argv[0].
Process::Process(const std::wstring& program, const StartOptions& options) {
    std::wstring command = quote(program);
    for (const auto& argument : options.extra_arguments) command += L" " + quote(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE error_file = nullptr;
    if (!options.stderr_file.empty()) {
        // The handle is made inheritable and CreateProcessW is called with inheritance on, so the
        // child writes straight into the file. The parent's copy is closed after the call. A file
        // that cannot be created leaves the child with a null standard error.
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        error_file = CreateFileW(options.stderr_file.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (error_file == INVALID_HANDLE_VALUE) error_file = nullptr;
    }
    startup.hStdError = error_file;
    std::wstring environment;
    // An empty change list passes nullptr, so the child inherits the test's environment as it is.
    // CREATE_UNICODE_ENVIRONMENT matches the wide block that environment_block builds.
    if (!options.environment.empty()) environment = environment_block(options.environment);
    CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                   CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : environment.data(),
                   options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
                   &startup, &info_);
    if (error_file != nullptr) CloseHandle(error_file);
}

// A child that is still running is killed before its handles are closed, so no test leaves a
// program or its tray icon behind.
Process::~Process() {
    terminate();
    if (info_.hThread != nullptr) CloseHandle(info_.hThread);
    if (info_.hProcess != nullptr) CloseHandle(info_.hProcess);
}

// Gives no value when there is no process or when it is still running at the timeout. Otherwise it
// gives the exit code, which is 99 for a process ended by terminate().
std::optional<DWORD> Process::wait_exit(std::chrono::milliseconds timeout) {
    if (info_.hProcess == nullptr) return std::nullopt;
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
}

// A zero wait tells whether the process object is still unsignalled, without blocking.
bool Process::running() const {
    return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

// Waits up to 10 s after the kill, so that running() reports false once this returns in the usual
// case.
void Process::terminate() {
    if (!running()) return;
    // The icon of a killed program would stay behind in the notification area.
    if (const HWND tray = tray_window_of(info_.dwProcessId)) remove_tray_icon(tray);
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 10000);
}

namespace {

// State handed to collect_window through EnumWindows' LPARAM. A null class_name accepts any class.
struct WindowSearch {
    DWORD pid;
    const wchar_t* class_name;
    bool visible_only;
    std::vector<HWND> found;
};

// Always returns TRUE so that enumeration covers every top-level window. A window is kept only if
// it belongs to the process and passes the visibility and class filters.
BOOL CALLBACK collect_window(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid) return TRUE;
    if (search->visible_only && !IsWindowVisible(window)) return TRUE;
    if (search->class_name != nullptr) {
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (std::wstring(name) != search->class_name) return TRUE;
    }
    search->found.push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> windows_of(DWORD pid, const wchar_t* class_name, bool visible_only) {
    WindowSearch search{pid, class_name, visible_only, {}};
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {
// The tray window class, icon id and callback message that tray_window_of, the icon checks and
// post_tray_event use.
constexpr wchar_t TRAY_WINDOW_CLASS[] = L"CorvaneTrayWindow";
constexpr UINT TRAY_ICON_NUMBER = 1;
constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;
}  // namespace

HWND tray_window_of(DWORD pid) {
    const auto found = windows_of(pid, TRAY_WINDOW_CLASS);
    return found.empty() ? nullptr : found.front();
}

// NIM_MODIFY with no flags set changes nothing and succeeds only for an icon registered under this
// window and id, so it works as an existence probe. A null window gives false without calling the
// shell.
bool tray_icon_exists(HWND tray_window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = tray_window;
    data.uID = TRAY_ICON_NUMBER;
    return tray_window != nullptr && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void remove_tray_icon(HWND tray_window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = tray_window;
    data.uID = TRAY_ICON_NUMBER;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

// Counts the visible icon children of Wine's standalone tray window. Gives 0 when that window does
// not exist.
int shown_tray_icons() {
    const HWND area = FindWindowW(L"__winex11_standalone_tray", nullptr);
    int count = 0;
    for (HWND icon = area != nullptr ? GetWindow(area, GW_CHILD) : nullptr; icon != nullptr;
         icon = GetWindow(icon, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(icon, name, 64);
        if (std::wstring(name) == L"__winex11_tray_icon" && IsWindowVisible(icon)) ++count;
    }
    return count;
}

namespace {

// A tooltip's tools live in the process that owns the tooltip: each query and its answer are
// placed in memory of that process. Gives the text of every tool.
std::vector<std::wstring> tooltip_texts(HWND tooltip) {
    std::vector<std::wstring> texts;
    DWORD pid = 0;
    GetWindowThreadProcessId(tooltip, &pid);
    // Reading, writing and allocating in the owner needs these rights. Without them no texts are
    // returned.
    HANDLE owner =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (owner == nullptr) return texts;
    constexpr std::size_t TEXT_UNITS = 256;
    // One block in the owner holds the TTTOOLINFOW followed by a 256-unit text buffer. lpszText is
    // set to the buffer's address in the owner, where the tooltip writes the text.
    const std::size_t size = sizeof(TTTOOLINFOW) + TEXT_UNITS * sizeof(wchar_t);
    auto* remote = static_cast<BYTE*>(
        VirtualAllocEx(owner, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    const auto count = static_cast<WPARAM>(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    // For each tool, the info and a zeroed buffer are written, the tool is enumerated, and the
    // buffer is read back. A tool whose step fails is skipped rather than ending the loop.
    for (WPARAM index = 0; remote != nullptr && index < count; ++index) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof(TTTOOLINFOW));
        std::vector<wchar_t> text(TEXT_UNITS, L'\0');
        if (!WriteProcessMemory(owner, remote, &info, sizeof(info), nullptr) ||
            !WriteProcessMemory(owner, remote + sizeof(info), text.data(),
                                TEXT_UNITS * sizeof(wchar_t), nullptr) ||
            !SendMessageW(tooltip, TTM_ENUMTOOLSW, index, reinterpret_cast<LPARAM>(remote)) ||
            !ReadProcessMemory(owner, remote + sizeof(info), text.data(),
                               TEXT_UNITS * sizeof(wchar_t), nullptr)) {
            continue;
        }
        // Forces a terminator so that a text filling all 256 units cannot run past the buffer.
        text.back() = L'\0';
        texts.emplace_back(text.data());
    }
    if (remote != nullptr) VirtualFreeEx(owner, remote, 0, MEM_RELEASE);
    CloseHandle(owner);
    return texts;
}

// Collects tooltip windows of every process. shown_tray_tooltips then keeps only those of the
// tray.
BOOL CALLBACK collect_tooltip(HWND window, LPARAM parameter) {
    auto* found = reinterpret_cast<std::vector<HWND>*>(parameter);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == TOOLTIPS_CLASSW) found->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<std::wstring> shown_tray_tooltips() {
    const HWND area = FindWindowW(L"__winex11_standalone_tray", nullptr);
    std::vector<HWND> tooltips;
    EnumWindows(collect_tooltip, reinterpret_cast<LPARAM>(&tooltips));
    std::vector<std::wstring> texts;
    for (const HWND tooltip : tooltips) {
        // Only tooltips owned by Wine's standalone tray window belong to tray icons. Without that
        // window, nothing is returned.
        if (area == nullptr || GetWindow(tooltip, GW_OWNER) != area) continue;
        for (auto& text : tooltip_texts(tooltip)) texts.push_back(std::move(text));
    }
    return texts;
}

// In the fourth-version layout, wParam carries the anchor's x in its low word and y in its high
// word, and lParam carries the event in its low word and the icon id in its high word. Coordinates
// are cut to 16 bits, so x = -10 travels as 0xFFF6 and reads back as -10 only through a signed
// 16-bit conversion.
void post_tray_event(HWND tray_window, UINT event, POINT anchor) {
    const auto at = MAKEWPARAM(static_cast<WORD>(anchor.x), static_cast<WORD>(anchor.y));
    PostMessageW(tray_window, TRAY_CALLBACK_MESSAGE, at, MAKELPARAM(event, TRAY_ICON_NUMBER));
}

void post_tray_mouse(HWND tray_window, UINT mouse_message) {
    // As the shell sends a click with the icon's fourth version: at the pointer, the button's
    // message, then what the release means.
    POINT pointer{};
    GetCursorPos(&pointer);
    post_tray_event(tray_window, mouse_message, pointer);
    // Other messages, such as the button presses, are posted alone.
    if (mouse_message == WM_LBUTTONUP) post_tray_event(tray_window, NIN_SELECT, pointer);
    if (mouse_message == WM_RBUTTONUP) post_tray_event(tray_window, WM_CONTEXTMENU, pointer);
}

std::vector<TrayInput> tray_gesture_inputs(TrayGesture gesture) {
    // A hand's pace, well inside the double-click time: pressing a button or a key takes about
    // an eighth of it, the second press of a double click comes after another quarter.
    using std::chrono::milliseconds;
    // With a double-click time of 500 ms, a press lasts 62 ms and the gap before a second click is
    // 125 ms.
    const milliseconds double_click{GetDoubleClickTime()};
    const milliseconds press = double_click / 8;
    const milliseconds between = double_click / 4;
    const milliseconds none{0};
    switch (gesture) {
        case TrayGesture::left_click:
            return {{WM_MOUSEMOVE, true, none},
                    {WM_LBUTTONDOWN, true, none},
                    {WM_LBUTTONUP, true, press},
                    {NIN_SELECT, true, none}};
        case TrayGesture::double_click:
            return {{WM_MOUSEMOVE, true, none},        {WM_LBUTTONDOWN, true, none},
                    {WM_LBUTTONUP, true, press},       {NIN_SELECT, true, none},
                    {WM_LBUTTONDBLCLK, true, between}, {WM_LBUTTONUP, true, press},
                    {NIN_SELECT, true, none}};
        // With 500 ms: the first release comes at 62 ms and the second press 188 ms later, at 250
        // ms. The second release comes 375 ms after that, at 625 ms, so the releases are 563 ms
        // apart.
        case TrayGesture::unhurried_double_click:
            // Presses half the double-click time apart; the second held for three quarters of
            // it, so that the releases are further apart than the double-click time.
            return {{WM_MOUSEMOVE, true, none},
                    {WM_LBUTTONDOWN, true, none},
                    {WM_LBUTTONUP, true, press},
                    {NIN_SELECT, true, none},
                    {WM_LBUTTONDBLCLK, true, double_click / 2 - press},
                    {WM_LBUTTONUP, true, double_click * 3 / 4},
                    {NIN_SELECT, true, none}};
        // Keyboard gestures are posted at the icon's position, not the pointer's. Enter yields two
        // NIN_KEYSELECT events one press apart, and Space yields one.
        case TrayGesture::enter:
            return {{NIN_KEYSELECT, false, none}, {NIN_KEYSELECT, false, press}};
        case TrayGesture::space:
            return {{NIN_KEYSELECT, false, none}};
        case TrayGesture::right_click:
            return {{WM_MOUSEMOVE, true, none},
                    {WM_RBUTTONDOWN, true, none},
                    {WM_RBUTTONUP, true, press},
                    {WM_CONTEXTMENU, true, none}};
        case TrayGesture::shift_f10:
            return {{WM_CONTEXTMENU, false, none}};
    }
    // Reached only for a value outside the enumeration, which yields no inputs.
    return {};
}

const char* tray_gesture_name(TrayGesture gesture) {
    switch (gesture) {
        case TrayGesture::left_click:
            return "left click";
        case TrayGesture::double_click:
            return "double click";
        case TrayGesture::unhurried_double_click:
            return "unhurried double click";
        case TrayGesture::enter:
            return "Enter";
        case TrayGesture::space:
            return "Space";
        case TrayGesture::right_click:
            return "right click";
        case TrayGesture::shift_f10:
            return "Shift+F10";
    }
    return "?";
}

void post_tray_gesture(HWND tray_window, TrayGesture gesture, POINT icon_at) {
    for (const TrayInput& input : tray_gesture_inputs(gesture)) {
        // Each pause is slept before its input. The pointer is read at posting time, so a pointer
        // moved during a pause is followed.
        if (input.pause.count() > 0) Sleep(static_cast<DWORD>(input.pause.count()));
        POINT pointer{};
        GetCursorPos(&pointer);
        post_tray_event(tray_window, input.event, input.at_pointer ? pointer : icon_at);
    }
}

// "#32768" is the window class of popup menus. Only visible ones count, so a hidden menu window is
// not mistaken for an open menu.
HWND popup_menu_of(DWORD pid) {
    const auto found = windows_of(pid, L"#32768", true);
    return found.empty() ? nullptr : found.front();
}

void press_keys(HWND window, const std::vector<WORD>& keys) {
    for (const WORD key : keys) {
        // For key-up, bit 30 says the key was down and bit 31 says it is being released. The
        // repeat count is 1 for both messages. The keys are posted, so they queue in order, but
        // this returns before they are handled.
        PostMessageW(window, WM_KEYDOWN, key, 1);
        PostMessageW(window, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    }
}

::testing::AssertionResult TrayDriver::start(const StartOptions& options) {
    // Resetting process_ first kills and closes any earlier run. The old tray handle is cleared so
    // it cannot be used for the new process.
    process_.reset();
    tray_ = nullptr;
    process_ = std::make_unique<Process>(path_, options);
    if (!process_->started()) {
        return ::testing::AssertionFailure() << "CreateProcessW failed: " << GetLastError();
    }
    if (!wait_until([&] {
            // The tray window is looked up again on each poll, since it may appear only after the
            // process starts and may exist before its icon is added.
            tray_ = tray_window_of(process_->id());
            return tray_icon_exists(tray_);
        })) {
        return ::testing::AssertionFailure() << "no tray icon appeared";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TrayDriver::choose_from_menu(const std::vector<WORD>& keys) const {
    // The release also posts WM_CONTEXTMENU, which post_tray_mouse sends as the icon's menu
    // request. The keys must end by choosing an item or dismissing the menu; otherwise this fails
    // with "the menu did not close".
    post_tray_mouse(tray_, WM_RBUTTONDOWN);
    post_tray_mouse(tray_, WM_RBUTTONUP);
    HWND menu = nullptr;
    if (!wait_until([&] { return (menu = popup_menu_of(process_->id())) != nullptr; })) {
        return ::testing::AssertionFailure() << "the menu did not open";
    }
    press_keys(menu, keys);
    if (!wait_until([&] { return popup_menu_of(process_->id()) == nullptr; })) {
        return ::testing::AssertionFailure() << "the menu did not close";
    }
    return ::testing::AssertionSuccess();
}

// "#32770" is the dialog class that message boxes use. The first visible one whose title matches
// exactly is returned.
HWND message_box_of(DWORD pid, const std::wstring& title) {
    for (const HWND box : windows_of(pid, L"#32770", true)) {
        wchar_t text[256] = {};
        GetWindowTextW(box, text, 256);
        if (title == text) return box;
    }
    return nullptr;
}

std::wstring message_box_text(HWND box) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    return text;
}

// Only visible buttons are listed. Ampersands are removed so that a label with a mnemonic such as
// "&OK" compares as "OK".
std::vector<std::wstring> message_box_buttons(HWND box) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t class_name[32] = {};
            GetClassNameW(child, class_name, 32);
            if (lstrcmpiW(class_name, L"Button") == 0 && IsWindowVisible(child)) {
                wchar_t text[128] = {};
                GetWindowTextW(child, text, 128);
                std::wstring label = text;
                std::erase(label, L'&');
                reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(label);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::optional<RegistryValue> read_registry_value(HKEY root, const std::wstring& key,
                                                 const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call, with no buffer, gives the type and the size needed. RRF_NOEXPAND keeps
    // REG_EXPAND_SZ text unexpanded.
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegistryValue value{type, std::vector<BYTE>(size)};
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second call may report fewer bytes than the first, so the data is trimmed to what was
    // actually written. A value that grew between the calls makes the second call fail, which
    // gives no value.
    value.data.resize(size);
    return value;
}

void delete_registry_value(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY opened = nullptr;
    // Opens the key with set-value rights only. A missing key, or a failure to delete, leaves
    // things as they are without reporting it.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueW(opened, name.c_str());
    RegCloseKey(opened);
}

bool write_registry_value(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                          const void* data, DWORD size) {
    HKEY opened = nullptr;
    // Creates the key and any missing parents. An empty name sets the key's default value. size is
    // in bytes, so for strings it must include the terminator.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool ok = RegSetValueExW(opened, name.empty() ? nullptr : name.c_str(), 0, type,
                                   static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return ok;
}

namespace {

// Another process may hold the clipboard open, so opening it is retried for up to 5 s.
bool open_clipboard() {
    return wait_until([] { return OpenClipboard(nullptr) != FALSE; }, std::chrono::seconds(5));
}

}  // namespace

// Gives no value when the clipboard cannot be opened or holds no Unicode text.
std::optional<std::wstring> clipboard_text() {
    if (!open_clipboard()) return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool set_clipboard(const std::wstring& text) {
    if (!open_clipboard()) return false;
    EmptyClipboard();
    // Includes the terminator: "ab" takes 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (block != nullptr) {
        std::memcpy(GlobalLock(block), text.c_str(), bytes);
        GlobalUnlock(block);
        done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        // On success, the system owns the block. It is freed here only when SetClipboardData
        // fails.
        if (!done) GlobalFree(block);
    }
    CloseClipboard();
    return done;
}

std::string read_file(const std::wstring& path) {
    // Write sharing lets the helper read a log that another process still has open. A missing file
    // reads as an empty string, the same as an empty file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        content.append(buffer, got);
    }
    CloseHandle(file);
    return content;
}

// One string per file that matches the pattern, in the order FindFirstFileW returns them. An empty
// list means that no file matched.
std::vector<std::string> read_files(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::string> contents;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return contents;
    do {
        contents.push_back(read_file(folder + L"\\" + found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return contents;
}

// Only builds a name; nothing is created. The process id keeps names from test processes that run
// at the same time apart.
std::wstring temp_file(const std::wstring& name) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"corvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           name;
}

UrlRecorder::UrlRecorder() {
    static int serial = 0;
    // The serial number gives each recorder in this process its own files. Stale files are deleted
    // so that only URLs opened during this test are read.
    log_ = temp_file(L"urls-" + std::to_wstring(++serial) + L".txt");
    DeleteFileW(log_.c_str());
    DeleteFileW((log_ + L".how").c_str());
    const std::wstring command =
        L"\"" + build_file("bin/url_recorder.exe") + L"\" \"" + log_ + L"\" \"%1\"";
    // Each scheme's shell open command in HKEY_CLASSES_ROOT runs url_recorder.exe with the log
    // path and the URL (%1). A URL opened through these associations then reaches the recorder
    // instead of a browser.
    for (const wchar_t* scheme : {L"http", L"https", L"mailto", L"tel"}) {
        const std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
        write_registry_value(HKEY_CLASSES_ROOT, key, L"", REG_SZ, command.c_str(),
                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
}

UrlRecorder::~UrlRecorder() {
    DeleteFileW(log_.c_str());
    DeleteFileW((log_ + L".how").c_str());
}

// Each complete line of the ".how" file. An unfinished last line is left out, as in lines().
std::vector<std::string> UrlRecorder::starts() const {
    std::vector<std::string> result;
    const std::string content = read_file(log_ + L".how");
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos) break;
        result.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::vector<std::string> UrlRecorder::lines() const {
    std::vector<std::string> result;
    const std::string content = read_file(log_);
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        result.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Returns whatever lines exist once the count is reached or the timeout passes, which may be fewer
// than asked for, so callers check the result themselves.
std::vector<std::string> UrlRecorder::wait_lines(std::size_t count,
                                                 std::chrono::milliseconds timeout) const {
    wait_until([&] { return lines().size() >= count; }, timeout);
    return lines();
}

}  // namespace corvane::testing
