#include <memory>

#include "app/program_actions.hpp"
#include "clipboard/clipboard.hpp"
#include "launch/portal_launcher.hpp"

namespace corvane {

AppActions make_program_actions(shell::Shell& shell) {
    // The launcher's system services live as long as any copy of the actions.
    const std::shared_ptr<LauncherOs> launcher =
        make_system_launcher_os([&shell](std::string_view url) { return shell.open_url(url); });
    return AppActions{
        .launch_portal_page =
            [launcher](std::string_view url) { launch_portal_page(*launcher, url); },
        .open_in_default_browser =
            [launcher](std::string_view url) { open_in_default_browser(*launcher, url); },
        .set_clipboard_text =
            [](std::string_view text) { return set_clipboard_text(system_clipboard(), text); },
    };
}

}  // namespace corvane
