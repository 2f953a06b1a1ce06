#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "launch/app_window.hpp"
#include "launch/launcher_os.hpp"

namespace corvane {

// Opens a portal page in the dedicated app window of Edge or Chrome on the program's own profile,
// falling back to the default browser when no browser is found or it cannot be started. Returns
// once the browser process exists (or the fallback has answered); never waits for a window. Every
// failure is handled here and reported only as a line on standard error.
void launch_portal_page(LauncherOs& os, std::string_view url);

// Hands `url` unchanged to the URL opener; a failure is reported as one line and nothing else.
void open_in_default_browser(LauncherOs& os, std::string_view url);

// The platform's launcher services. The URL opener belongs to the shell and is handed in.
std::unique_ptr<LauncherOs> make_system_launcher_os(
    std::function<corvane::Status(std::string_view)> open_url);

}  // namespace corvane
