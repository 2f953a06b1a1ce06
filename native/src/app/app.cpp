/*
 * Starts the program on a shell: run_app registers the single-instance, login-start, command and
 * setup callbacks, produces the shell's context, builds the shell and then runs its event loop.
 * The registrations come before build, so they are in place by the time build runs. The context is
 * made on a separate thread with an 8 MiB stack through the replaceable StartupSteps, so tests can
 * reach each failure path. Every failure before the event loop writes a start note and a
 * diagnostic and returns EXIT_STARTUP_FAILURE. A start handed over to a running instance returns
 * 0.
 */
#include "app/app.hpp"

#include <optional>

#include "base/diagnostics.hpp"
#include "card/commands.hpp"
#include "core/configuration.hpp"
#include "core/provider.hpp"
#include "tray/default_icon.hpp"
#include "tray/tray_menu.hpp"

namespace corvane {

// Has no failing path; the Result lets a replacement make_context report an error.
Result<shell::AppContext> produce_app_context() {
    return shell::AppContext{
        .package = &PACKAGE_METADATA,
        .default_icon = &default_window_icon(),
    };
}

namespace {

// Prefixes the outcome with the executable name and version, for example "name 1.2: first
// instance".
void note_start(std::string_view outcome) {
    write_start_note(std::string(APP_CONFIGURATION.executable_name) + " " +
                         std::string(APP_CONFIGURATION.version),
                     outcome);
}

}  // namespace

int run_app(shell::Shell& shell, const AppActions& actions, const StartupSteps& steps) {
    // Each callback captures its own copy of app by value, not a reference to this local.
    const App app{shell, actions};
    shell.register_single_instance(
        std::string(APP_IDENTIFIER),
        [app](std::vector<std::string> arguments, std::string working_directory) {
            on_second_instance(app, arguments, working_directory);
        });
    shell.register_login_start();
    shell.register_commands(
        [app](const shell::CommandCall& call) { return handle_command(app, call); });
    shell.register_setup([app] { return setup_app(app); });

    // Stays empty if run_on_thread returns true without ever calling the work, which a test's
    // replacement can do; that case is reported as "no context was produced".
    std::optional<Result<shell::AppContext>> context;
    const bool ran = steps.run_on_thread(
        [&] {
            // An exception is turned into an Error here because run_work on the thread swallows
            // anything that escapes the work.
            try {
                context.emplace(steps.make_context());
            } catch (const std::exception& e) {
                context.emplace(Error{e.what()});
            }
        },
        CONTEXT_THREAD_STACK);
    // Only the thread start failed here, so context is never read.
    if (!ran) {
        note_start(START_FAILED);
        write_diagnostic("unable to create thread with 8MiB stack");
        return EXIT_STARTUP_FAILURE;
    }
    if (!context || !context->ok()) {
        note_start(START_FAILED);
        write_diagnostic("the generated application context failed during creation: " +
                         (context ? context->error() : std::string("no context was produced")));
        return EXIT_STARTUP_FAILURE;
    }

    const auto built = shell.build(context->value());
    if (!built) {
        note_start(START_FAILED);
        write_diagnostic("error while running Brevant Corvane Portal tray: " + built.error());
        return EXIT_STARTUP_FAILURE;
    }
    // Another instance already runs and got this start, so this process ends at once with success.
    if (built.value() == shell::BuildOutcome::handed_over) {
        note_start(START_HANDED_OVER);
        return 0;
    }
    note_start(START_FIRST_INSTANCE);

    // Once the loop ends, its value becomes the process's exit status.
    const auto status = shell.run();
    if (!status) {
        write_diagnostic("Failed to setup app: " + status.error());
        return EXIT_STARTUP_FAILURE;
    }
    return status.value();
}

// A login-start failure is only logged and setup goes on; a menu failure returns before any tray
// icon is built.
Status setup_app(const App& app) {
    enable_login_start(app);
    auto menu = build_tray_menu(app);
    if (!menu) return Error{menu.error()};
    return build_tray_icon(app, std::move(menu).value());
}

void on_second_instance(const App& app, const std::vector<std::string>& /*arguments*/,
                        const std::string& /*working_directory*/) {
    // A second start acts like a click on the tray icon; what it was started with does not matter.
    app.actions.launch_portal_page(portal_page(TICKETS_PATH));
}

void enable_login_start(const App& app) {
    const Status enabled = app.shell.enable_login_start();
    if (!enabled) write_diagnostic("failed to enable login autostart: " + enabled.error());
}

}  // namespace corvane
