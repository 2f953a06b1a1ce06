// The Windows program's entry: the contact card hosts WebView2.
#include "program_win32.hpp"

int main() { return corvane::run_windows_program(corvane::shell::win32::create_webview2); }
