#include "platform/linux/program.hpp"

#include "app/app.hpp"
#include "app/program_actions.hpp"
#include "base/diagnostics.hpp"
#include "base/log_file.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace corvane {

int run_linux_program() {
    // Every diagnostic line also goes to the log file, from the first one on.
    keep_diagnostic_log(make_system_log_file_os());
    // The card module plugs in here; until it is part of the build, a request for the card gets
    // the contact details in a message box.
    shell::gtk::GtkShell shell(
        [](const shell::WindowSettings&,
           shell::gtk::WebWindowHooks) -> Result<std::unique_ptr<shell::gtk::WebWindow>> {
            return Error{"the contact card module is not part of this build"};
        });
    const AppActions actions = make_program_actions(
        make_system_launcher_os([&shell](std::string_view url) { return shell.open_url(url); }),
        system_clipboard());
    return run_app(shell, actions);
}

}  // namespace corvane
