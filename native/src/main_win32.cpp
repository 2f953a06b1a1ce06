// The Windows program's entry: DPI awareness first, before any window exists, then the program.
#include "lib/app.hpp"
#include "program_actions.hpp"
#include "shell/win32/dpi_awareness_win32.hpp"
#include "shell/win32/win32_shell.hpp"

int main() {
    corvane::shell::win32::enable_dpi_awareness();
    corvane::shell::win32::Win32Shell shell;
    const corvane::AppActions actions = corvane::make_program_actions(shell);
    return corvane::run_app(shell, actions);
}
