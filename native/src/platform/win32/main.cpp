// The Windows program's entry: the contact card hosts WebView2.
#include "platform/win32/login_entry_start.hpp"
#include "platform/win32/program.hpp"

int main() {
    // Before the single-instance guard: this start must not hand over to a running instance.
    if (corvane::shell::win32::is_login_entry_start(GetCommandLineW())) {
        return corvane::shell::win32::write_own_login_entry();
    }
    return corvane::run_windows_program(corvane::shell::win32::create_webview2);
}
