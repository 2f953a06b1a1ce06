#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/app_handle.hpp"
#include "shell/shell.hpp"

namespace corvane {

inline constexpr int EXIT_STARTUP_FAILURE = 101;

// How a start ended up, as its note in the log file says.
inline constexpr std::string_view START_FIRST_INSTANCE = "first instance";
inline constexpr std::string_view START_HANDED_OVER = "handing over to the running instance";
inline constexpr std::string_view START_FAILED = "start-up failed before the instance check";

// Produces the compiled-in context the shell reads (package, default window icon).
Result<shell::AppContext> produce_app_context();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. False when the thread
// cannot be created.
[[nodiscard]] bool run_on_thread_with_stack(const std::function<void()>& work,
                                            std::size_t stack_bytes);

// The two start-up steps that tests replace to reach their failure paths.
struct StartupSteps {
    std::function<Result<shell::AppContext>()> make_context = produce_app_context;
    std::function<bool(const std::function<void()>&, std::size_t)> run_on_thread =
        run_on_thread_with_stack;
};

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8u * 1024u * 1024u;

// Assembles the application on `shell`, builds it and runs its event loop. Gives the process's
// exit status: 0 for Quit, the last window closed or a handed-over second start; 101 for a
// start-up failure.
int run_app(shell::Shell& shell, const AppActions& actions, const StartupSteps& steps = {});

Status setup_app(const App& app);
void on_second_instance(const App& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);
void enable_login_start(const App& app);

}  // namespace corvane
