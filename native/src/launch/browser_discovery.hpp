#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/launcher_os.hpp"
#include "launch/path_text.hpp"

namespace corvane {

inline constexpr std::string_view PROGRAM_FILES_FALLBACK = "C:\\Program Files";
inline constexpr std::string_view PROGRAM_FILES_X86_FALLBACK = "C:\\Program Files (x86)";

// The browser executables to try, in order: on Windows Edge before Chrome, each in the native
// program folder before the 32-bit one (the two environment variables are read on every call);
// on Linux Edge, Chrome and Chromium at their usual install paths.
std::vector<std::string> app_browser_candidates(LauncherOs& os,
                                                PathStyle style = NATIVE_PATH_STYLE);

// The first candidate that is a regular file (or a link to one); nothing when none is.
std::optional<std::string> find_app_browser(LauncherOs& os, PathStyle style = NATIVE_PATH_STYLE);

// The six browser arguments, in order: app address, window size, window position, profile folder,
// and the two switches that keep first-run and default-browser prompts away.
std::vector<std::string> app_window_arguments(std::string_view url, std::string_view profile_dir);

}  // namespace corvane
