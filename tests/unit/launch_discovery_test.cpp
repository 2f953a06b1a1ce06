/*
 * Checks how the launcher finds a browser for the app window. app_browser_candidates lists install
 * paths in order of preference, find_app_browser probes them through the fake until one is a
 * regular file, and app_window_arguments builds the start arguments. Windows-style paths come from
 * the ProgramFiles and ProgramFiles(x86) variables, with fixed fallbacks; posix-style paths are
 * fixed.
 */
#include <gtest/gtest.h>

#include "launch/browser_discovery.hpp"
#include "unit/fake_launcher_os.hpp"

namespace corvane {
namespace {

using testing::FakeLauncherOs;
using Strings = std::vector<std::string>;

TEST(BrowserCandidates, WindowsFoldersWithTheirFallbacks) {
    struct Case {
        std::map<std::string, std::string> env;
        Strings expected;
    };
    // Each browser gets its native-folder path and then its x86 path, and the first browser's pair
    // comes before the second's. A separator is added only when the folder lacks one.
    const Case cases[] = {
        {{{"ProgramFiles", "D:\\Apps"}, {"ProgramFiles(x86)", "D:\\Apps32"}},
         {"D:\\Apps\\Microsoft/Edge/Application/msedge.exe",
          "D:\\Apps32\\Microsoft/Edge/Application/msedge.exe",
          "D:\\Apps\\Google/Chrome/Application/chrome.exe",
          "D:\\Apps32\\Google/Chrome/Application/chrome.exe"}},
        // Unset (or not valid Unicode, which the system layer reports as unset): the literals.
        {{},
         {"C:\\Program Files\\Microsoft/Edge/Application/msedge.exe",
          "C:\\Program Files (x86)\\Microsoft/Edge/Application/msedge.exe",
          "C:\\Program Files\\Google/Chrome/Application/chrome.exe",
          "C:\\Program Files (x86)\\Google/Chrome/Application/chrome.exe"}},
        // Empty counts as unset.
        {{{"ProgramFiles", ""}, {"ProgramFiles(x86)", "D:\\Apps32"}},
         {"C:\\Program Files\\Microsoft/Edge/Application/msedge.exe",
          "D:\\Apps32\\Microsoft/Edge/Application/msedge.exe",
          "C:\\Program Files\\Google/Chrome/Application/chrome.exe",
          "D:\\Apps32\\Google/Chrome/Application/chrome.exe"}},
        // A folder that already ends with a separator gets none added.
        {{{"ProgramFiles", "E:\\"}, {"ProgramFiles(x86)", "E:/x86/"}},
         {"E:\\Microsoft/Edge/Application/msedge.exe",
          "E:/x86/Microsoft/Edge/Application/msedge.exe",
          "E:\\Google/Chrome/Application/chrome.exe",
          "E:/x86/Google/Chrome/Application/chrome.exe"}},
    };
    for (const auto& c : cases) {
        FakeLauncherOs os;
        os.env = c.env;
        EXPECT_EQ(app_browser_candidates(os, PathStyle::windows), c.expected);
    }
}

TEST(BrowserCandidates, LinuxUsesFixedInstallPaths) {
    FakeLauncherOs os;
    // The variable is set to show that the posix list ignores the environment.
    os.env = {{"ProgramFiles", "D:\\Apps"}};
    EXPECT_EQ(app_browser_candidates(os, PathStyle::posix),
              (Strings{"/opt/microsoft/msedge/msedge", "/opt/google/chrome/chrome",
                       "/usr/bin/chromium"}));
}

TEST(FindAppBrowser, FirstRegularFileInOrderWins) {
    const std::string edge = "P\\Microsoft/Edge/Application/msedge.exe";
    const std::string edge32 = "X\\Microsoft/Edge/Application/msedge.exe";
    const std::string chrome = "P\\Google/Chrome/Application/chrome.exe";
    const std::string chrome32 = "X\\Google/Chrome/Application/chrome.exe";
    struct Case {
        const char* what;
        std::set<std::string> installed;
        std::optional<std::string> chosen;
        std::size_t probes;
    };
    // `probes` counts is_regular_file calls, and probing stops at the first hit. So the first
    // browser's x86 path wins after two probes over the second browser's native path, and all four
    // paths are probed when nothing is found.
    const Case cases[] = {
        {"both browsers", {edge, edge32, chrome, chrome32}, edge, 1},
        {"only a 32-bit Chrome", {chrome32}, chrome32, 4},
        {"32-bit Edge before native Chrome", {edge32, chrome}, edge32, 2},
        // The fake's folders are simply not regular files; the real layers are checked on disk.
        {"a folder named msedge.exe", {chrome}, chrome, 3},
        {"nothing installed", {}, std::nullopt, 4},
    };
    for (const auto& c : cases) {
        FakeLauncherOs os;
        // Short folder names make the candidate paths equal to the strings above.
        os.env = {{"ProgramFiles", "P"}, {"ProgramFiles(x86)", "X"}};
        os.regular_files = c.installed;
        EXPECT_EQ(find_app_browser(os, PathStyle::windows), c.chosen) << c.what;
        EXPECT_EQ(os.probed.size(), c.probes) << c.what;
    }
}

// The address and the folder pass through unchanged, with no quoting for spaces or query
// characters, next to a fixed 600,800 window size at position 80,60.
TEST(AppWindowArguments, SixArgumentsWithAddressAndFolderUnchanged) {
    EXPECT_EQ(
        app_window_arguments("https://portal.brevant.example/tickets?a=1&b=%20",
                             "C:\\Users\\Ann Lee\\AppData\\Local\\Brevant\\Corvane\\browser-app"),
        (Strings{
            "--app=https://portal.brevant.example/tickets?a=1&b=%20", "--window-size=600,800",
            "--window-position=80,60",
            "--user-data-dir=C:\\Users\\Ann Lee\\AppData\\Local\\Brevant\\Corvane\\browser-app",
            "--no-first-run", "--no-default-browser-check"}));
}

}  // namespace
}  // namespace corvane
