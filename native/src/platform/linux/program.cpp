#include "platform/linux/program.hpp"

#include "app/app.hpp"
#include "app/program_actions.hpp"
#include "base/diagnostics.hpp"
#include "base/log_file.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/linux/card/card_host.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace corvane {

int run_linux_program() {
    // Every diagnostic line also goes to the log file, from the first one on.
    keep_diagnostic_log(make_system_log_file_os());
    // The contact card is shown by a card process, started when the card opens.
    shell::gtk::GtkShell shell(&shell::gtk::CardHost::open);
    const AppActions actions = make_program_actions(
        make_system_launcher_os([&shell](std::string_view url) { return shell.open_url(url); }),
        system_clipboard());
    return run_app(shell, actions);
}

}  // namespace corvane
