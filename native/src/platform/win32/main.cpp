// The Windows program's entry: the contact card hosts WebView2.
#include "platform/win32/program.hpp"

int main() {
    return corvane::run_windows_program(corvane::shell::win32::create_webview2);
}
