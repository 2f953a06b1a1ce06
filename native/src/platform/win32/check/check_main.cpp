// brevant-portal-check.exe: a technician's check of whether Corvane works on this machine for this
// user. Writes one line a check to standard output and to a report file beside the log file, and
// ends with 0 when nothing is wrong, 1 when something is (2 for a wrong command line).
#include "platform/win32/win32_api.hpp"

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/log_file.hpp"
#include "check/check_report.hpp"
#include "check/machine_checks.hpp"
#include "core/configuration.hpp"
#include "platform/win32/check/interactive.hpp"
#include "platform/win32/check/machine_probe.hpp"
#include "platform/win32/check/probes.hpp"
#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/login_start.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {

constexpr char USAGE[] =
    "usage: brevant-portal-check [--interactive]\n"
    "  Checks whether Corvane works on this machine for this user and writes what it found\n"
    "  to this window and to %LOCALAPPDATA%\\Brevant\\Corvane\\logs\\portal-check.txt.\n"
    "  --interactive  also moves the pointer onto the tray icon: hovers it, clicks it once and\n"
    "                 twice, and opens the contact card from its menu, counting the windows\n"
    "                 that appear (watch the screen; report in portal-check-interactive.txt)\n";

namespace {

// One file per kind of run, so that a plain run keeps the interactive run's report.
constexpr char REPORT_FILE_NAME[] = "portal-check.txt";
constexpr char INTERACTIVE_REPORT_FILE_NAME[] = "portal-check-interactive.txt";
constexpr wchar_t WINDOWS_VERSION_KEY[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr DWORD FIRST_WINDOWS_11_BUILD = 22000;

std::string program_folder() {
    auto path = shell::win32::running_program_path();
    if (!path) return ".";
    const auto slash = path.value().find_last_of(L"\\/");
    return to_utf8(slash == std::wstring::npos ? std::wstring(L".")
                                               : path.value().substr(0, slash));
}

// "Windows 11 Pro 23H2 (build 22631.2861)": the product name, edition and release as Settings >
// System > About shows them. Windows 11 still calls itself "Windows 10" in its product name.
std::string system_text(const std::string& wine) {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    const bool known = get != nullptr && get(&info) == 0;
    const auto value = [](const wchar_t* name) {
        return registry_value_text(HKEY_LOCAL_MACHINE, WINDOWS_VERSION_KEY, name).value_or("");
    };
    std::string product = value(L"ProductName");
    if (product.empty()) product = "Windows";
    if (known && info.dwBuildNumber >= FIRST_WINDOWS_11_BUILD &&
        product.rfind("Windows 10", 0) == 0) {
        product.replace(0, 10, "Windows 11");
    }
    std::string release = value(L"DisplayVersion");
    if (release.empty()) release = value(L"ReleaseId");
    std::string text = product;
    if (!release.empty()) text += " " + release;
    if (known) {
        text += " (build " + std::to_string(info.dwBuildNumber);
        if (const std::string revision = value(L"UBR"); !revision.empty()) text += "." + revision;
        text += ", version " + std::to_string(info.dwMajorVersion) + "." +
                std::to_string(info.dwMinorVersion) + ")";
    }
    if (!wine.empty()) text += " (Wine " + wine + ")";
    return text;
}

std::string environment_text(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return length == 0 || length >= value.size() ? std::string("?")
                                                 : to_utf8(std::wstring_view(value.data(), length));
}

std::vector<std::string> heading(const std::string& wine) {
    auto os = make_system_log_file_os();
    const LogTime now = os->now();
    char time[64];
    const int offset =
        now.utc_offset_minutes < 0 ? -now.utc_offset_minutes : now.utc_offset_minutes;
    std::snprintf(time, sizeof(time), "%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d", now.year,
                  now.month, now.day, now.hour, now.minute, now.second,
                  now.utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return {"Corvane machine check " + std::string(APP_CONFIGURATION.version),
            "computer " + environment_text(L"COMPUTERNAME") + ", user " +
                environment_text(L"USERNAME") + ", " + system_text(wine) + ", " + time};
}

// The report beside the log file, where a technician finds it again; the folder is made when
// the program has not made it yet. UTF-8 with a byte-order mark and CRLF line ends, so that
// Notepad and `type` show every name as it is.
std::string write_report_file(const std::string& text, const char* file_name) {
    std::string report = "\xEF\xBB\xBF";
    for (const char c : text) {
        if (c == '\n') report += '\r';
        report += c;
    }
    auto os = make_system_log_file_os();
    const std::string folder = os->log_folder();
    if (folder.empty() || !os->create_folders(folder)) {
        return "the report could not be written: the log folder cannot be made";
    }
    const std::string path = join_path(folder, file_name);
    const HANDLE file = CreateFileW(to_utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "the report could not be written to " + path + ": " + last_error_text();
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || written != report.size()) {
        return "the report could not be written to " + path + ": " + last_error_text();
    }
    return "report written to " + path;
}

// A console gets the text as UTF-16, whatever its code page; a file or a pipe gets the UTF-8 bytes.
void print(const std::string& text, DWORD where = STD_OUTPUT_HANDLE) {
    const HANDLE out = GetStdHandle(where);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        const std::wstring wide = to_utf16(text);
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    FILE* stream = where == STD_ERROR_HANDLE ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Whether this console was made for this program alone (started from Explorer, not from a
// command prompt): its window closes with the program, so the report would flash by.
bool console_of_its_own() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) {
        return false;
    }
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_a_key() {
    print("\nPress any key to close this window.\n");
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

}  // namespace

int run(bool interactive) {
    const std::string wine = wine_version();
    const std::string folder = program_folder();
    MachineState state = probe_machine(program_place(to_utf16(folder)));
    std::vector<CheckLine> lines = judge_machine(state);
    if (interactive) {
        for (CheckLine& line : run_interactive_checks(state)) lines.push_back(std::move(line));
    }
    const std::string report = format_report(heading(wine), lines);
    print(report);
    print(write_report_file(report, interactive ? INTERACTIVE_REPORT_FILE_NAME : REPORT_FILE_NAME) +
          "\n");
    return report_status(lines);
}

int main_wide() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; arguments != nullptr && i < count; ++i) args.push_back(to_utf8(arguments[i]));
    if (arguments != nullptr) LocalFree(arguments);
    const bool own_console = console_of_its_own();
    bool interactive = false;
    for (const std::string& argument : args) {
        if (argument == "--interactive") {
            interactive = true;
        } else if (argument == "--help" || argument == "/?") {
            print(USAGE);
            if (own_console) wait_for_a_key();
            return 0;
        } else {
            print("unknown argument: " + argument + "\n" + USAGE, STD_ERROR_HANDLE);
            if (own_console) wait_for_a_key();
            return 2;
        }
    }
    int status = 1;
    try {
        status = run(interactive);
    } catch (const std::exception& error) {
        print(std::string("the check failed: ") + error.what() + "\n", STD_ERROR_HANDLE);
    }
    if (own_console) wait_for_a_key();
    return status;
}

}  // namespace corvane::check::win32

int main() {
    // As the program itself: libraries from System32 only, and physical pixels everywhere.
    (void)corvane::shell::win32::restrict_library_search();
    corvane::shell::win32::enable_dpi_awareness();
    return corvane::check::win32::main_wide();
}
