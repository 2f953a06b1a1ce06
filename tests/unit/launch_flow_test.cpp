/*
 * Runs launch_portal_page end to end on the fake OS, for a normal start and for each injected
 * failure, and checks the diagnostic lines written and the actions taken. Machine puts a browser
 * at the first candidate and works out the profile and preferences paths from the same
 * environment. launch() gathers the lines written during the call and then the fake's call log. A
 * normal start makes the profile's default folder, writes the merged window placement to the
 * preferences file, then starts the browser and the window constraint on the returned id. With no
 * browser, or a failed start, the address goes to the default browser instead.
 */
#include <gtest/gtest.h>

#include "base/diagnostics.hpp"
#include "core/provider.hpp"
#include "launch/browser_discovery.hpp"
#include "launch/browser_profile.hpp"
#include "launch/portal_launcher.hpp"
#include "launch/preferences_merge.hpp"
#include "unit/fake_launcher_os.hpp"

namespace corvane {
namespace {

using testing::FakeLauncherOs;
using Strings = std::vector<std::string>;

struct LaunchRecord {
    Strings lines;
    Strings calls;
};

LaunchRecord launch(FakeLauncherOs& os, std::string_view url) {
    LaunchRecord run;
    {
        // The capture is limited to this block, so only lines written during the launch are
        // gathered.
        DiagnosticCapture capture([&](std::string_view line) { run.lines.emplace_back(line); });
        launch_portal_page(os, url);
    }
    run.calls = os.calls;
    return run;
}

// A machine with the browser at the first candidate and a local application-data folder.
struct Machine {
    FakeLauncherOs os;
    std::string browser;
    std::string profile;
    std::string preferences;

    Machine() {
        os.env = {{"ProgramFiles", "P"}, {"ProgramFiles(x86)", "X"}, {"LOCALAPPDATA", "L"}};
        // With the first candidate installed, discovery succeeds on its first probe.
        browser = app_browser_candidates(os).front();
        os.regular_files = {browser};
        profile = browser_profile_dir(os);
        preferences = preferences_path(profile_default_dir(profile));
    }

    // Builds the exact text the fake logs for a successful start on this profile, so a test can
    // find it in the call log.
    std::string started(std::string_view url) const {
        std::string call = "create_process " + browser;
        for (const auto& a : app_window_arguments(url, profile)) call += " | " + a;
        return call;
    }
};

const std::string URL = portal_page(TICKETS_PATH);

TEST(LaunchPortalPage, StartsTheBrowserOnItsProfileAndWatchesItsWindows) {
    Machine m;
    const LaunchRecord run = launch(m.os, URL);
    EXPECT_EQ(run.lines, Strings{});
    // One create_folders call is made, for the profile's default folder only.
    EXPECT_EQ(m.os.folders, std::set<std::string>{profile_default_dir(m.profile)});
    // The browser reads its settings as it starts: the window placement is in place by then.
    const auto placed = merge_window_placement(std::nullopt);
    ASSERT_TRUE(placed.ok());
    // With no settings file beforehand, the started process sees exactly the placement merged into
    // nothing, and nothing changes the files afterwards.
    EXPECT_EQ(m.os.files_at_process_start,
              (std::map<std::string, std::string>{{m.preferences, placed.value()}}));
    EXPECT_EQ(m.os.files, m.os.files_at_process_start);
    // Only the start and the constraint are kept, to check their order: the constraint follows the
    // start and uses the fake's id 4242.
    Strings processes;
    for (const auto& call : run.calls) {
        if (call.starts_with("create_process ") || call.starts_with("constrain ")) {
            processes.push_back(call);
        }
    }
    EXPECT_EQ(processes, (Strings{m.started(URL), "constrain 4242"}));
    EXPECT_EQ(URL, "https://portal.brevant.example/tickets");
}

TEST(LaunchPortalPage, EachFailureWritesItsLineAndFallsBackOrGoesOn) {
    struct Case {
        const char* what;
        void (*arrange)(FakeLauncherOs&, const Machine&);
        Strings lines;
        bool starts;  // the browser is asked to start, with the usual arguments
        bool watches;
        bool falls_back;
    };
    // Failures before the start (profile folder, preferences read or write) each write a line, but
    // the browser still starts and is watched. A non-JSON preferences file writes no line at all.
    // A failed start skips the watch and falls back, and a failed watch only writes its line.
    const Case cases[] = {
        {"no browser",
         [](FakeLauncherOs& os, const Machine&) { os.regular_files.clear(); },
         {"Edge/Chrome not found; opening " + URL + " in the default browser"},
         false,
         false,
         true},
        {"no browser, no default browser",
         [](FakeLauncherOs& os, const Machine&) {
             os.regular_files.clear();
             os.open_url_error = "no handler for https";
         },
         {"Edge/Chrome not found; opening " + URL + " in the default browser",
          "failed to open " + URL + " in the default browser: no handler for https"},
         false,
         false,
         true},
        {"profile folder",
         [](FakeLauncherOs& os, const Machine&) { os.create_folders_error = "Access is denied."; },
         {"browser profile dir failed: Access is denied."},
         true,
         true,
         false},
        {"unreadable preferences",
         [](FakeLauncherOs& os, const Machine& m) { os.unreadable[m.preferences] = "in use"; },
         {"browser profile prefs failed: in use"},
         true,
         true,
         false},
        {"preferences write",
         [](FakeLauncherOs& os, const Machine&) { os.replace_error = "Disk full."; },
         {"browser profile prefs failed: Disk full."},
         true,
         true,
         false},
        {"preferences not json",
         [](FakeLauncherOs& os, const Machine& m) { os.files[m.preferences] = "{oops"; },
         {},
         true,
         true,
         false},
        {"process",
         [](FakeLauncherOs& os, const Machine&) { os.process_error = "Bad EXE format."; },
         {"app-window launch failed (Bad EXE format.); falling back to default browser"},
         true,
         false,
         true},
        {"process and default browser",
         [](FakeLauncherOs& os, const Machine&) {
             os.process_error = "Bad EXE format.";
             os.open_url_error = "no handler";
         },
         {"app-window launch failed (Bad EXE format.); falling back to default browser",
          "failed to open " + URL + " in the default browser: no handler"},
         true,
         false,
         true},
        {"watch thread",
         [](FakeLauncherOs& os, const Machine&) { os.constraint_error = "Not enough memory."; },
         {"app window constraint failed: Not enough memory."},
         true,
         true,
         false},
    };
    for (const auto& c : cases) {
        Machine m;
        // Each case is arranged after Machine is built, so it can use the machine's preferences
        // path.
        c.arrange(m.os, m);
        const LaunchRecord run = launch(m.os, URL);
        EXPECT_EQ(run.lines, c.lines) << c.what;
        // Checks presence only; order is tested by the normal-start test.
        const auto has = [&](const std::string& call) {
            return std::find(run.calls.begin(), run.calls.end(), call) != run.calls.end();
        };
        // No profile folder is made for a browser that is not there.
        EXPECT_EQ(has("create_folders " + profile_default_dir(m.profile)), c.starts) << c.what;
        EXPECT_EQ(has(m.started(URL)), c.starts) << c.what;
        EXPECT_EQ(has("constrain 4242"), c.watches) << c.what;
        EXPECT_EQ(has("open_url " + URL), c.falls_back) << c.what;
    }
}

// The address goes to open_url exactly as given, spaces included, and a failure writes one line
// with the address and the system's message.
TEST(OpenInDefaultBrowser, PassesTheAddressUnchangedAndReportsFailure) {
    for (const bool fails : {false, true}) {
        FakeLauncherOs os;
        if (fails) os.open_url_error = "The system cannot find the file specified.";
        Strings lines;
        {
            DiagnosticCapture capture([&](std::string_view line) { lines.emplace_back(line); });
            open_in_default_browser(os, "mailto:support@brevant.example?subject=a b&x=1");
        }
        EXPECT_EQ(os.calls, Strings{"open_url mailto:support@brevant.example?subject=a b&x=1"});
        EXPECT_EQ(lines, fails ? Strings{"failed to open mailto:support@brevant.example?subject=a "
                                         "b&x=1 in the default browser: The system cannot find "
                                         "the file specified."}
                               : Strings{});
    }
}

}  // namespace
}  // namespace corvane
