/*
 * Lists where a browser that can open an app window may be installed and picks the first one
 * present through LauncherOs. It also builds that browser's command line from the fixed window
 * geometry. The candidates are rebuilt on each call, so the next launch sees any change to the
 * program-folder variables.
 */
#include "launch/browser_discovery.hpp"

#include "launch/app_window.hpp"

namespace corvane {
namespace {

constexpr std::string_view EDGE_RELATIVE = "Microsoft/Edge/Application/msedge.exe";
constexpr std::string_view CHROME_RELATIVE = "Google/Chrome/Application/chrome.exe";

constexpr std::string_view LINUX_CANDIDATES[] = {
    "/opt/microsoft/msedge/msedge",
    "/opt/google/chrome/chrome",
    "/usr/bin/chromium",
};

}  // namespace

std::vector<std::string> app_browser_candidates(LauncherOs& os, PathStyle style) {
    // The posix list is fixed and reads no environment variable.
    if (style == PathStyle::posix) {
        return {std::begin(LINUX_CANDIDATES), std::end(LINUX_CANDIDATES)};
    }
    const std::string native =
        folder_variable(os, "ProgramFiles").value_or(std::string(PROGRAM_FILES_FALLBACK));
    const std::string x86 =
        folder_variable(os, "ProgramFiles(x86)").value_or(std::string(PROGRAM_FILES_X86_FALLBACK));
    return {
        join_path(style, native, EDGE_RELATIVE),
        join_path(style, x86, EDGE_RELATIVE),
        join_path(style, native, CHROME_RELATIVE),
        join_path(style, x86, CHROME_RELATIVE),
    };
}

std::optional<std::string> find_app_browser(LauncherOs& os, PathStyle style) {
    // The first hit wins, so the list order decides between several installed browsers.
    for (auto& candidate : app_browser_candidates(os, style)) {
        if (os.is_regular_file(candidate)) return std::move(candidate);
    }
    return std::nullopt;
}

// The size and position values come from app_window.hpp, so a browser started this way opens with
// the same geometry written into Preferences.
std::vector<std::string> app_window_arguments(std::string_view url, std::string_view profile_dir) {
    return {
        "--app=" + std::string(url),
        "--window-size=" + std::to_string(APP_WINDOW_WIDTH) + "," +
            std::to_string(APP_WINDOW_HEIGHT),
        "--window-position=" + std::to_string(APP_WINDOW_LEFT) + "," +
            std::to_string(APP_WINDOW_TOP),
        "--user-data-dir=" + std::string(profile_dir),
        "--no-first-run",
        "--no-default-browser-check",
    };
}

}  // namespace corvane
