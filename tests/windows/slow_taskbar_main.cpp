// The tray program with the notification area behind a stand-in that refuses the icon, as at a
// slow logon before the taskbar exists. Set through the environment:
//   CORVANE_TRAY_REFUSALS  how many attempts to add the icon fail ("all": every one)
//   CORVANE_TRAY_WAIT_MS   how long to wait for a taskbar (default: the program's own)
//   CORVANE_TRAY_RETRY_MS  how often to try again (default: the program's own)
//   CORVANE_TRAY_LOG       a file that gets one line per refused add
//   CORVANE_TRAY_ADD_TIMES_OUT  "1": every add reaches the notification area but reports a
//   time-out,
//                          as a busy shell at logon can
//   CORVANE_TRAY_REFUSE_WHILE  a file: while it exists, every add is refused (a busy shell later
//                          on, after a restart of the taskbar)
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/program.hpp"

namespace {

std::string variable(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value) : std::string();
}

void log_refusal(const std::string& log) {
    if (log.empty()) return;
    if (FILE* file = std::fopen(log.c_str(), "a")) {
        std::fputs("refused NIM_ADD\n", file);
        std::fclose(file);
    }
}

}  // namespace

int main() {
    using corvane::shell::win32::TrayOptions;
    TrayOptions tray;
    const std::string refusals = variable("CORVANE_TRAY_REFUSALS");
    const long budget = refusals == "all" ? -1 : std::strtol(refusals.c_str(), nullptr, 10);
    const std::string log = variable("CORVANE_TRAY_LOG");
    const bool add_times_out = variable("CORVANE_TRAY_ADD_TIMES_OUT") == "1";
    const std::string refuse_while = variable("CORVANE_TRAY_REFUSE_WHILE");
    tray.notify_icon = [budget, log, add_times_out, refuse_while, attempts = 0L](
                           DWORD action, NOTIFYICONDATAW* data) mutable {
        // No taskbar yet: every request fails, as the system's does; removal is harmless.
        if (action == NIM_ADD) ++attempts;
        const bool busy = !refuse_while.empty() && action == NIM_ADD &&
                          GetFileAttributesA(refuse_while.c_str()) != INVALID_FILE_ATTRIBUTES;
        const bool taskbar_there = budget >= 0 && attempts > budget && !busy;
        if (!taskbar_there && action != NIM_DELETE) {
            if (action == NIM_ADD) log_refusal(log);
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        const BOOL done = Shell_NotifyIconW(action, data);
        if (action == NIM_ADD && add_times_out) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        return done;
    };
    if (const std::string wait = variable("CORVANE_TRAY_WAIT_MS"); !wait.empty()) {
        tray.wait_for_taskbar = std::chrono::milliseconds(std::strtol(wait.c_str(), nullptr, 10));
    }
    if (const std::string retry = variable("CORVANE_TRAY_RETRY_MS"); !retry.empty()) {
        tray.retry_interval = std::chrono::milliseconds(std::strtol(retry.c_str(), nullptr, 10));
    }
    return corvane::run_windows_program(corvane::shell::win32::create_webview2, std::move(tray));
}
