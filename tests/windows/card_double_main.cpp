// The tray program with a stand-in where the contact card's web view goes, so the real card window
// can be checked under Wine, which has no web view runtime.
#include "platform/win32/program.hpp"
#include "windows/card_webview_double.hpp"

int main() {
    return corvane::run_windows_program(corvane::testing::create_card_webview_double);
}
