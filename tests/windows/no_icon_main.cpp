// The tray program built without its default icon: its start-up fails after the instance check,
// as a build whose icon went missing would.
#include "platform/win32/program.hpp"

int main() {
    return corvane::run_windows_program(corvane::shell::win32::create_webview2, {}, [] {
        auto context = corvane::produce_app_context();
        if (context) context.value().default_icon = nullptr;
        return context;
    });
}
