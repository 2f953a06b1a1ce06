/*
 * Derives the app window's profile folder from the environment, then its default profile and
 * Preferences paths. All three are path text built by join_path and touch nothing on disk.
 */
#include "launch/browser_profile.hpp"

namespace corvane {

std::string browser_profile_dir(LauncherOs& os, PathStyle style) {
    if (auto local = folder_variable(os, "LOCALAPPDATA")) {
        // The three parts are joined one at a time, so each gets the style's separator; the HOME
        // rule instead appends a single relative text with forward slashes.
        return join_path(style, join_path(style, join_path(style, *local, "Brevant"), "Corvane"),
                         "browser-app");
    }
    if (auto home = folder_variable(os, "HOME")) {
        return join_path(style, *home, ".local/share/brevant/corvane/browser-app");
    }
    return join_path(style, os.temp_folder(), "brevant-corvane-browser-app");
}

std::string profile_default_dir(std::string_view profile_dir, PathStyle style) {
    return join_path(style, profile_dir, "Default");
}

std::string preferences_path(std::string_view default_dir, PathStyle style) {
    return join_path(style, default_dir, "Preferences");
}

}  // namespace corvane
