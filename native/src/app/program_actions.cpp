#include "app/program_actions.hpp"

#include "launch/portal_launcher.hpp"

namespace corvane {

AppActions make_program_actions(std::shared_ptr<LauncherOs> launcher, ClipboardOs& clipboard) {
    // The launcher's system services live as long as any copy of the actions.
    return AppActions{
        .launch_portal_page =
            [launcher](std::string_view url) { launch_portal_page(*launcher, url); },
        .open_in_default_browser =
            [launcher](std::string_view url) { open_in_default_browser(*launcher, url); },
        .set_clipboard_text =
            [&clipboard](std::string_view text) { return set_clipboard_text(clipboard, text); },
    };
}

}  // namespace corvane
