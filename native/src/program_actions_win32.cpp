#include <string>

#include "lib/clipboard.hpp"
#include "lib/diagnostics.hpp"
#include "program_actions.hpp"

namespace corvane {

AppActions make_program_actions(shell::Shell& shell) {
    auto open_in_default_browser = [&shell](std::string_view url) {
        const Status opened = shell.open_url(url);
        if (!opened) {
            write_diagnostic("failed to open " + std::string(url) +
                             " in the default browser: " + opened.error());
        }
    };
    return AppActions{
        // Until the portal launcher is wired in, portal pages open in the default browser too.
        .launch_portal_page = open_in_default_browser,
        .open_in_default_browser = open_in_default_browser,
        .set_clipboard_text =
            [](std::string_view text) { return set_clipboard_text(system_clipboard(), text); },
    };
}

}  // namespace corvane
