#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "launch/launcher_os.hpp"

namespace corvane::shell::win32 {

// The launcher's system calls on Windows. `open_url` hands addresses to the URL opener; while
// `above_desktop` says so, the browser is started through the desktop's shell, at the user's
// normal level, instead of as a child of this process.
std::unique_ptr<LauncherOs> make_win32_launcher_os(std::function<Status(std::string_view)> open_url,
                                                   std::function<bool()> above_desktop);

}  // namespace corvane::shell::win32
