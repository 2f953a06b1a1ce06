// The Windows program's entry: the contact card hosts WebView2.
#include "base/diagnostics.hpp"
#include "core/configuration.hpp"
#include "platform/win32/login_entry_start.hpp"
#include "platform/win32/program.hpp"
#include "platform/win32/restart_after_update.hpp"
#include "platform/win32/single_instance.hpp"

int main() {
    // Before the single-instance guard: this start must not hand over to a running instance.
    if (corvane::shell::win32::is_login_entry_start(GetCommandLineW())) {
        return corvane::shell::win32::write_own_login_entry();
    }
    if (corvane::shell::win32::is_restarted_start(GetCommandLineW()) &&
        corvane::shell::win32::instance_is_running(corvane::APP_IDENTIFIER)) {
        corvane::write_diagnostic(
            "an instance runs already; the restart after the installation ends");
        return 0;
    }
    return corvane::run_windows_program(corvane::shell::win32::create_webview2);
}
