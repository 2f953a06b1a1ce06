#include "platform/win32/program.hpp"

#include <cstddef>
#include <functional>

#include "app/app.hpp"
#include "app/program_actions.hpp"
#include "base/diagnostics.hpp"
#include "base/log_file.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/launcher_os.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/win32_shell.hpp"

namespace corvane {
namespace {

// The linker reserves this much stack for the main thread (native/windows/program.cmake).
constexpr std::size_t MAIN_THREAD_STACK = 8u * 1024u * 1024u;

// Start-up work that asks for no more stack than the main thread has runs right there: a thread of
// its own would give it the same room but costs a measurable share of the time to the tray icon.
bool run_with_stack(const std::function<void()>& work, std::size_t stack_bytes) {
    if (stack_bytes > MAIN_THREAD_STACK) return run_on_thread_with_stack(work, stack_bytes);
    work();
    return true;
}

}  // namespace

int run_windows_program(shell::win32::CardWebViewFactory make_webview,
                        shell::win32::TrayOptions tray,
                        std::function<Result<shell::AppContext>()> make_context,
                        shell::win32::SystemSeams seams) {
    // The log's file operations load no library, so a failure below is kept in the file too.
    keep_diagnostic_log(make_system_log_file_os());
    // Before anything can load a library.
    if (const Status restricted = shell::win32::restrict_library_search(); !restricted) {
        write_diagnostic("library search restriction failed: " + restricted.error());
    }
    shell::win32::enable_dpi_awareness();
    shell::win32::Win32Shell shell(std::move(make_webview), std::move(tray), std::move(seams));
    const AppActions actions =
        make_program_actions(shell::win32::make_win32_launcher_os(
                                 [&shell](std::string_view url) { return shell.open_url(url); },
                                 [&shell] { return shell.runs_above_desktop(); }),
                             system_clipboard());
    StartupSteps steps;
    steps.run_on_thread = run_with_stack;
    steps.make_context = std::move(make_context);
    return run_app(shell, actions, steps);
}

}  // namespace corvane
