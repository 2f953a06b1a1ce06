#include "launch/portal_launcher.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "launch/browser_discovery.hpp"
#include "launch/browser_profile.hpp"
#include "launch/preferences_merge.hpp"

namespace corvane {
namespace {

// Makes sure the "Default" profile folder exists and holds the window placement. Neither failure
// stops the launch: the browser then simply starts without our placement.
void prepare_browser_profile(LauncherOs& os) {
    const std::string default_dir = profile_default_dir(browser_profile_dir(os));
    if (auto created = os.create_folders(default_dir); !created) {
        write_diagnostic("browser profile dir failed: " + created.error());
        return;
    }
    if (auto written = write_window_placement(os, default_dir); !written) {
        write_diagnostic("browser profile prefs failed: " + written.error());
    }
}

}  // namespace

void open_in_default_browser(LauncherOs& os, std::string_view url) {
    if (auto opened = os.open_url(url); !opened) {
        write_diagnostic("failed to open " + std::string(url) +
                         " in the default browser: " + opened.error());
    }
}

void launch_portal_page(LauncherOs& os, std::string_view url) {
    const auto browser = find_app_browser(os);
    if (!browser) {
        write_diagnostic("Edge/Chrome not found; opening " + std::string(url) +
                         " in the default browser");
        open_in_default_browser(os, url);
        return;
    }
    prepare_browser_profile(os);
    const auto started =
        os.create_process(*browser, app_window_arguments(url, browser_profile_dir(os)));
    if (!started) {
        write_diagnostic("app-window launch failed (" + started.error() +
                         "); falling back to default browser");
        open_in_default_browser(os, url);
        return;
    }
    // The window is already on its way; without the watch it only keeps the browser's own shape.
    if (auto watching = os.start_window_constraint(started.value()); !watching) {
        write_diagnostic("app window constraint failed: " + watching.error());
    }
}

}  // namespace corvane
