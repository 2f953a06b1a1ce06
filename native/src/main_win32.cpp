// The Windows program's entry: DPI awareness first, before any window exists, then the program.
#include <cstddef>
#include <functional>

#include "lib/app.hpp"
#include "program_actions.hpp"
#include "shell/win32/dpi_awareness_win32.hpp"
#include "shell/win32/win32_shell.hpp"

namespace {

// The linker reserves this much stack for the main thread (native/windows/program.cmake).
constexpr std::size_t MAIN_THREAD_STACK = 8u * 1024u * 1024u;

// Start-up work that asks for no more stack than the main thread has runs right there: a thread of
// its own would give it the same room but costs a measurable share of the time to the tray icon.
bool run_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
    if (stack_bytes > MAIN_THREAD_STACK)
        return corvane::run_on_thread_with_stack(work, stack_bytes);
    work();
    return true;
}

}  // namespace

int main() {
    corvane::shell::win32::enable_dpi_awareness();
    corvane::shell::win32::Win32Shell shell;
    const corvane::AppActions actions = corvane::make_program_actions(shell);
    corvane::StartupSteps steps;
    steps.run_on_thread = run_with_stack;
    return corvane::run_app(shell, actions, steps);
}
