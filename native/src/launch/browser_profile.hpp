#pragma once

#include <string>
#include <string_view>

#include "launch/launcher_os.hpp"
#include "launch/path_text.hpp"

namespace corvane {

// The app window's own browser profile folder, by the first rule whose variable is set:
// LOCALAPPDATA then "Brevant", "Corvane", "browser-app"; HOME then
// ".local/share/brevant/corvane/browser-app"; else the temporary folder then
// "brevant-corvane-browser-app". Creates nothing and cannot fail.
std::string browser_profile_dir(LauncherOs& os, PathStyle style = NATIVE_PATH_STYLE);

// The browser's default profile inside the profile folder, and its Preferences file.
std::string profile_default_dir(std::string_view profile_dir, PathStyle style = NATIVE_PATH_STYLE);
std::string preferences_path(std::string_view default_dir, PathStyle style = NATIVE_PATH_STYLE);

}  // namespace corvane
