// The tray program as it runs when started as administrator beside a normal desktop: it counts
// itself above the desktop's shell. Its restart registration is written to standard error as
// "restart registration: <command line> flags <flags>" (Wine keeps no record of it).
#include <string>

#include "base/diagnostics.hpp"
#include "platform/win32/program.hpp"
#include "platform/win32/win32_text.hpp"

int main() {
    corvane::shell::win32::SystemSeams seams;
    seams.runs_above_desktop = [] { return true; };
    seams.register_restart = [](const wchar_t* command_line, DWORD flags) -> HRESULT {
        corvane::write_diagnostic("restart registration: " + corvane::to_utf8(command_line) +
                                  " flags " + std::to_string(flags));
        return S_OK;
    };
    return corvane::run_windows_program(corvane::shell::win32::create_webview2, {},
                                        corvane::produce_app_context, std::move(seams));
}
