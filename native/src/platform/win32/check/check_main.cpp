// brevant-portal-check.exe: a technician's check of whether Corvane works on this machine for this
// user. Writes one line a check to standard output and to portal-check.txt beside the log file,
// and ends with 0 when nothing is wrong, 1 when something is (2 for a wrong command line).
#include "platform/win32/win32_api.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "base/log_file.hpp"
#include "check/check_report.hpp"
#include "check/machine_checks.hpp"
#include "core/configuration.hpp"
#include "platform/win32/check/interactive.hpp"
#include "platform/win32/check/machine_probe.hpp"
#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/login_start.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {

constexpr char USAGE[] =
    "usage: brevant-portal-check [--interactive]\n"
    "  Checks whether Corvane works on this machine for this user and writes what it found.\n"
    "  --interactive  also hovers, clicks and presses Enter on the tray icon and opens the\n"
    "                 contact card, counting the windows that appear (watch the screen)\n";

namespace {

constexpr char REPORT_FILE_NAME[] = "portal-check.txt";

std::string program_folder() {
    auto path = shell::win32::running_program_path();
    if (!path) return ".";
    const auto slash = path.value().find_last_of(L"\\/");
    return to_utf8(slash == std::wstring::npos ? std::wstring(L".")
                                               : path.value().substr(0, slash));
}

std::string system_text(const std::string& wine) {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    std::string text = "Windows";
    if (get != nullptr && get(&info) == 0) {
        text += " " + std::to_string(info.dwMajorVersion) + "." +
                std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
    }
    if (!wine.empty()) text += " (Wine " + wine + ")";
    return text;
}

std::string environment_text(const wchar_t* name) {
    wchar_t value[512];
    const DWORD length = GetEnvironmentVariableW(name, value, 512);
    return length == 0 || length >= 512 ? std::string("?")
                                        : to_utf8(std::wstring_view(value, length));
}

std::vector<std::string> heading(const std::string& wine) {
    auto os = make_system_log_file_os();
    const LogTime now = os->now();
    char time[64];
    std::snprintf(time, sizeof(time), "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return {"Corvane machine check " + std::string(APP_CONFIGURATION.version),
            "computer " + environment_text(L"COMPUTERNAME") + ", user " +
                environment_text(L"USERNAME") + ", " + system_text(wine) + ", " + time};
}

// The report beside the log file, where a technician finds it again; the folder is made when
// the program has not made it yet.
std::string write_report_file(const std::string& report) {
    auto os = make_system_log_file_os();
    const std::string folder = os->log_folder();
    if (folder.empty() || !os->create_folders(folder)) {
        return "the report could not be written: the log folder cannot be made";
    }
    const std::string path = join_path(folder, REPORT_FILE_NAME);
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
void print(const std::string& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        const std::wstring wide = to_utf16(text);
        DWORD written = 0;
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int run(bool interactive) {
    const std::string wine = wine_version();
    const std::string folder = program_folder();
    MachineState state = probe_machine(program_folder_for(to_utf16(folder)));
    std::vector<CheckLine> lines = judge_machine(state);
    if (interactive) {
        for (CheckLine& line : run_interactive_checks(state)) lines.push_back(std::move(line));
    }
    const std::string report = format_report(heading(wine), lines);
    print(report);
    print(write_report_file(report) + "\n");
    return report_status(lines);
}

}  // namespace corvane::check::win32

int main(int argc, char** argv) {
    // As the program itself: libraries from System32 only, and physical pixels everywhere.
    (void)corvane::shell::win32::restrict_library_search();
    corvane::shell::win32::enable_dpi_awareness();
    bool interactive = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--interactive") {
            interactive = true;
        } else if (argument == "--help" || argument == "/?") {
            std::fputs(corvane::check::win32::USAGE, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n%s", argument.c_str(),
                         corvane::check::win32::USAGE);
            return 2;
        }
    }
    try {
        return corvane::check::win32::run(interactive);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the check failed: %s\n", error.what());
        return 1;
    }
}
