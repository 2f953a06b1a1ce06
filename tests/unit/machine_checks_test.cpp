// The technician's check: each prepared fault of a healthy machine turns exactly its own line into
// a problem, what cannot be looked at is "not checked" and never "ok", and the report's form.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "check/check_report.hpp"
#include "check/machine_checks.hpp"

namespace corvane::check {
namespace {

// Every path field in healthy() is built from this one value, so the checks that compare paths
// agree.
const std::string PROGRAM = "C:\\Program Files\\Brevant\\Corvane\\brevant-portal-tray.exe";
// The same numbers as the launcher's app_window_placement; read_window_placement reports such a
// document as its own.
const std::string OWN_PLACEMENT =
    R"({"browser":{"app_window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,)"
    R"("top":60}}})";

// A MachineState that judge_machine judges as 18 lines with no problem and nothing not checked.
// Each fault case starts from a copy and changes the fields of one check only, so the fields here
// must stay consistent with each other: the login entry's command and started program name
// PROGRAM, and the entry location is PROGRAM's folder.
MachineState healthy() {
    MachineState state;
    state.program = {PROGRAM,
                     "where its Apps & features entry installed it",
                     true,
                     "1.0.0",
                     Signature::valid,
                     "signed by Brevant, LLC"};
    state.installation.entry_version = "1.0.0";
    state.installation.entry_location = "C:\\Program Files\\Brevant\\Corvane\\";
    // Set up with the --login-entry argument, which a missing login entry's evidence tells the
    // user to run.
    state.installation.setup_command = "\"" + PROGRAM + "\" --login-entry";
    state.installation.setup_version = "1,0,0";
    // The command quotes PROGRAM, so unquoted_with_blanks does not fire, and started names
    // PROGRAM, so the entry is seen to start this very program.
    state.installation.login_entry =
        LoginEntry{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                   "Corvane",
                   "\"" + PROGRAM + "\" ",
                   false,
                   PROGRAM,
                   false};
    // Twelve bytes with the first one set to 0x02, which approval_switched_off reads as on; the
    // helper cases further down show which first bytes count as off.
    state.installation.approval = std::vector<std::uint8_t>(12, 0);
    state.installation.approval->front() = 0x02;
    state.loader = {"C:\\Program Files\\Brevant\\Corvane\\WebView2Loader.dll", true, false, ""};
    state.instance = {true, true, 4242, 3};
    state.log = {"C:\\Users\\u\\AppData\\Local\\Brevant\\Corvane\\logs\\corvane.log",
                 "",
                 true,
                 "",
                 {"2026-12-17T09:05:07.042+01:00 [4242] start: brevant-portal-tray 1.0.0"}};
    // The icon rectangle lies inside visible_area; the overflow fault moves it outside.
    state.tray.tray_window_found = true;
    state.tray.icon_found = true;
    state.tray.icon_evidence = "window 0x1234, icon 1";
    state.tray.icon = Rect{1800, 1040, 1824, 1064};
    state.tray.visible_area = Rect{1700, 1030, 1880, 1080};
    // One monitor at 144 dpi, which scale_text prints as 150 %.
    state.displays.monitors = {{Rect{0, 0, 1920, 1080}, 144, true, true}};
    state.browser.candidates = {"C:\\Program Files\\Microsoft/Edge/Application/msedge.exe"};
    state.browser.chosen = state.browser.candidates.front();
    state.browser.version = "120.0.2210.91";
    // The profile holds OWN_PLACEMENT and no read error.
    state.profile = {"C:\\Users\\u\\AppData\\Local\\Brevant\\Corvane\\browser-app", true,
                     OWN_PLACEMENT, ""};
    state.runtime = {"120.0.2210.91", "machine-wide", ""};
    state.environment = {true, "created", ""};
    return state;
}

// Keeps the report's order, so the comparisons below also fix which line comes where.
std::vector<std::string> names_with(const std::vector<CheckLine>& lines, Verdict verdict) {
    std::vector<std::string> names;
    for (const CheckLine& line : lines) {
        if (line.verdict == verdict) names.push_back(line.name);
    }
    return names;
}

TEST(MachineChecks, AHealthyMachineHasNoProblemAndEndsWithStatusZero) {
    const auto lines = judge_machine(healthy());
    EXPECT_EQ(names_with(lines, Verdict::problem), std::vector<std::string>{});
    EXPECT_EQ(names_with(lines, Verdict::not_checked), std::vector<std::string>{});
    // Lines judged not checked do not count: the status is 0 whenever no line is a problem.
    EXPECT_EQ(report_status(lines), 0);
    EXPECT_EQ(lines.size(), 18u);
}

struct Fault {
    const char* what;
    std::function<void(MachineState&)> prepare;
    const char* line;      // the one line that turns into a problem
    const char* evidence;  // a part of that line's evidence
};

// Each fault must turn exactly one line, the named one, into a problem and raise the status to 1,
// and that line's evidence must contain the given text.
TEST(MachineChecks, EachFaultTurnsExactlyItsOwnLineIntoAProblem) {
    const auto switched_off = [](MachineState& s) {
        // 03, then 2026-12-17 09:05 UTC as a FILETIME (little-endian).
        s.installation.approval = std::vector<std::uint8_t>{0x03, 0,    0,    0,    0x00, 0x86,
                                                            0xcd, 0xb1, 0x05, 0x8e, 0xdd, 0x01};
    };
    const std::vector<Fault> faults = {
        {"program missing",
         [](MachineState& s) {
             s.program.present = false;
             // The expectation shows that a missing program is reported on the program line alone:
             // the login entry does not add a second problem for naming nothing.
             s.installation.login_entry->started.clear();  // its entry then names nothing there
         },
         "program", "no program at"},
        {"signature broken", [](MachineState& s) { s.program.signature = Signature::invalid; },
         "signature", "changed after signing"},
        {"no Apps & features entry", [](MachineState& s) { s.installation.entry_version.reset(); },
         "Apps & features entry", "not installed"},
        {"no per-user setup", [](MachineState& s) { s.installation.setup_command.reset(); },
         "per-user setup entry", "there is none"},
        {"login entry missing", [](MachineState& s) { s.installation.login_entry.reset(); },
         "login entry", "--login-entry (or Quit Corvane and start it again"},
        {"login entry naming another path",
         [](MachineState& s) {
             // Command and started name the same other file, so the evidence reports the wrong
             // path rather than a missing file.
             s.installation.login_entry->command = "\"C:\\Old\\brevant-portal-tray.exe\" ";
             s.installation.login_entry->started = "C:\\Old\\brevant-portal-tray.exe";
         },
         "login entry", "starts C:\\Old\\brevant-portal-tray.exe, not"},
        {"login entry naming no file",
         [](MachineState& s) { s.installation.login_entry->started.clear(); }, "login entry",
         "names no program that exists"},
        {"login entry unquoted with blanks",
         [](MachineState& s) { s.installation.login_entry->command = PROGRAM; }, "login entry",
         "not in quotation marks"},
        {"per-user Run entries stopped by policy",
         [](MachineState& s) {
             // The entry here is per-user (machine is false in healthy()), so the per-user policy
             // is the one that stops it.
             s.installation.user_run_disabled =
                 "HKLM\\...\\Policies\\Explorer\\DisableCurrentUserRun";
         },
         "login entry", "DisableCurrentUserRun stops every per-user Run entry"},
        {"a machine entry stopped by policy",
         [](MachineState& s) {
             // A per-machine entry with the per-machine policy set; only the combination makes the
             // login entry line fail.
             s.installation.login_entry->machine = true;
             s.installation.machine_run_disabled = "HKCU\\...\\DisableLocalMachineRun";
         },
         "login entry", "stops every per-machine Run entry"},
        {"login entry switched off", switched_off, "login entry switched on",
         "Task Manager's Startup apps"},
        {"no loader", [](MachineState& s) { s.loader.present = false; }, "web view loader",
         "install the package again"},
        {"hung instance", [](MachineState& s) { s.instance.answer_ms.reset(); }, "hand-over window",
         "did not answer"},
        {"no instance running", [](MachineState& s) { s.instance.running = false; }, "instance",
         "no instance runs"},
        {"no log", [](MachineState& s) { s.log.present = false; }, "log file", "there is no log"},
        {"a log the user cannot write",
         [](MachineState& s) { s.log.write_error = "Access is denied."; }, "log file",
         "cannot write"},
        {"no log folder",
         [](MachineState& s) {
             s.log.present = false;
             // With the folder unknown, the evidence quotes the reason given instead of a path.
             s.log.folder_unknown = "%LOCALAPPDATA% is 270 characters long";
         },
         "log file", "270 characters"},
        {"the icon absent",
         [](MachineState& s) {
             s.tray.icon_found = false;
             s.tray.icon.reset();
             // The window was found but holds no icon, so the problem falls on "tray icon" and not
             // on "icon place".
             s.tray.icon_evidence = "no icon 1 of window 0x1234";
         },
         "tray icon", "does not hold the program's icon"},
        {"icon in the overflow",
         [](MachineState& s) {
             // Outside visible_area (1700..1880 by 1030..1080), so the icon lies in the overflow.
             s.tray.icon = Rect{900, 700, 924, 724};
         },
         "icon place", "overflow"},
        {"no browser", [](MachineState& s) { s.browser.chosen.reset(); }, "browser",
         "neither Edge nor Chrome"},
        {"a policy forcing the user data folder",
         [](MachineState& s) {
             s.browser.policies = {
                 {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Edge", "UserDataDir", "D:\\profiles"}};
         },
         "browser policies", "UserDataDir = D:\\profiles"},
        {"forced sign-in",
         [](MachineState& s) {
             s.browser.policies = {
                 {"HKCU\\SOFTWARE\\Policies\\Microsoft\\Edge", "BrowserSignin", "2"}};
         },
         "browser policies", "BrowserSignin = 2"},
        {"a blocklist covering the portal",
         [](MachineState& s) {
             // The allow entry does not cover the portal host, so the blocklist's "*" still
             // decides.
             s.browser.policies = {
                 {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Edge", "URLBlocklist", "*"},
                 {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Edge", "URLAllowlist", "intranet.example"}};
         },
         "browser policies", "URLBlocklist = * blocks https://portal.brevant.example/"},
        {"a user blocklist with a path the program opens",
         [](MachineState& s) {
             // A path block under the user key, matching a page the program opens.
             s.browser.policies = {{"HKCU\\SOFTWARE\\Policies\\Microsoft\\Edge", "URLBlocklist",
                                    "portal.brevant.example/tickets/new"}};
         },
         "browser policies", "blocks https://portal.brevant.example/tickets/new"},
        {"unreadable Preferences",
         [](MachineState& s) { s.profile.read_error = "Access is denied."; }, "browser profile",
         "Access is denied."},
        {"no runtime", [](MachineState& s) { s.runtime.version.clear(); }, "web view runtime",
         "no WebView2 runtime"},
        {"environment fails",
         [](MachineState& s) {
             // An environment that could not be created, with the error code quoted in the
             // evidence.
             s.environment = {false, "the web view environment could not be created: 0x80070005",
                              ""};
         },
         "web view environment", "0x80070005"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        MachineState state = healthy();
        fault.prepare(state);
        const auto lines = judge_machine(state);
        EXPECT_EQ(names_with(lines, Verdict::problem), std::vector<std::string>{fault.line});
        EXPECT_EQ(report_status(lines), 1);
        for (const CheckLine& line : lines) {
            if (line.name == fault.line) {
                EXPECT_NE(line.evidence.find(fault.evidence), std::string::npos) << line.evidence;
            }
        }
    }
}

// What cannot be looked at is judged not checked and must give a reason in its evidence. A loader
// that is absent but marked as not looked at becomes not checked, not the "no loader" problem.
// None of this raises the status.
TEST(MachineChecks, WhatCannotBeLookedAtIsNotCheckedWithItsReasonNeverOk) {
    MachineState state = healthy();
    state.program.signature = Signature::unknown;
    state.program.signature_detail = "the system cannot verify signatures here";
    state.tray.icon.reset();
    state.tray.icon_unknown = "the shell gives no icon rectangles";
    state.displays.unknown = "no monitors";
    state.runtime.unknown = "Wine runs no WebView2 runtime";
    state.environment.unknown = "Wine runs no WebView2 runtime";
    state.loader = {state.loader.path, false, true, ""};
    const auto lines = judge_machine(state);
    EXPECT_EQ(names_with(lines, Verdict::not_checked),
              (std::vector<std::string>{"signature", "web view loader", "icon place", "displays",
                                        "web view runtime", "web view environment"}));
    EXPECT_EQ(report_status(lines), 0);
    for (const CheckLine& line : lines) {
        if (line.verdict == Verdict::not_checked) {
            EXPECT_FALSE(line.evidence.empty()) << line.name;
        }
    }

    // An unsigned build has nothing to verify; the check says so instead of passing it.
    state.program.signature = Signature::none;
    // Index 1 is the signature line, second in the report's order. none, like unknown, yields not
    // checked and never ok.
    EXPECT_EQ(judge_machine(state)[1].verdict, Verdict::not_checked);
}

// With no instance, only the instance line is a problem; the lines that need a running instance
// become not checked instead of failing too.
TEST(MachineChecks, NoInstanceLeavesTheLinesThatNeedOneNotChecked) {
    MachineState state = healthy();
    state.instance = {};
    state.tray = {};
    const auto lines = judge_machine(state);
    EXPECT_EQ(names_with(lines, Verdict::problem), std::vector<std::string>{"instance"});
    EXPECT_EQ(names_with(lines, Verdict::not_checked),
              (std::vector<std::string>{"hand-over window", "tray icon", "icon place"}));
}

// The closed-card line is quoted, and the instance line made a problem, only when no instance runs
// and that line is the log's last; a later start or a running instance drops the quote.
TEST(MachineChecks, TheInstanceLineQuotesACardClosedAsTheLogsLastLine) {
    const std::string closed =
        "2026-12-17T09:05:07.042+01:00 [4242] the program's last window was closed (about): "
        "the program ends";
    const std::string start =
        "2026-12-17T09:06:00.000+01:00 [4300] start: brevant-portal-tray 1.0.0 on Windows x64: "
        "first instance";
    struct Case {
        const char* name;
        bool running;
        std::vector<std::string> log;
        bool quoted;
    };
    const std::vector<Case> cases = {
        {"card closed last", false, {start, closed}, true},
        {"a start after the card closed", false, {closed, start}, false},
        {"nothing in the log", false, {}, false},
        {"running, card closed earlier", true, {closed}, false},
    };
    for (const Case& c : cases) {
        MachineState state = healthy();
        state.instance.running = c.running;
        state.log.last_lines = c.log;
        const auto lines = judge_machine(state);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [](const CheckLine& l) { return l.name == "instance"; });
        ASSERT_NE(found, lines.end()) << c.name;
        EXPECT_EQ(found->evidence.find(closed) != std::string::npos, c.quoted)
            << c.name << ": " << found->evidence;
        if (c.quoted) {
            EXPECT_NE(found->evidence.find("the contact card was closed"), std::string::npos);
            EXPECT_EQ(found->verdict, Verdict::problem);
        }
    }
}

TEST(MachineChecks, LoginEntryHelpers) {
    EXPECT_EQ(command_program("\"C:\\Program Files\\x.exe\" "), "C:\\Program Files\\x.exe");
    EXPECT_EQ(command_program("  C:\\x.exe  "), "C:\\x.exe");
    EXPECT_EQ(command_program("\"C:\\unclosed"), "C:\\unclosed");
    EXPECT_EQ(command_program(""), "");
    EXPECT_TRUE(same_windows_path("C:\\Program Files\\X.EXE", "c:/program files/x.exe"));
    EXPECT_FALSE(same_windows_path("C:\\a.exe", "C:\\b.exe"));
    EXPECT_FALSE(same_windows_path("", ""));

    // Found as Windows finds it: quoted, or unquoted up to each blank in turn, ".exe" added.
    const auto exists = [](const std::string& path) {
        return path == "C:\\Program Files\\B C\\x.exe" || path == "C:\\Tools\\run.exe";
    };
    // started_program tries the quoted path, or each unquoted prefix ending at a blank in turn,
    // adding ".exe" when the name has none. Leading blanks are skipped, and "" comes back when
    // nothing exists.
    EXPECT_EQ(started_program("\"C:\\Program Files\\B C\\x.exe\" --a", exists),
              "C:\\Program Files\\B C\\x.exe");
    EXPECT_EQ(started_program("C:\\Program Files\\B C\\x.exe --a", exists),
              "C:\\Program Files\\B C\\x.exe");
    EXPECT_EQ(started_program("C:\\Program Files\\B C\\x --a", exists),
              "C:\\Program Files\\B C\\x.exe");
    EXPECT_EQ(started_program("  C:\\Tools\\run", exists), "C:\\Tools\\run.exe");
    EXPECT_EQ(started_program("C:\\Missing\\y.exe", exists), "");
    EXPECT_EQ(started_program("", exists), "");
    // Only blanks inside an unquoted program path count; trailing blanks alone do not.
    EXPECT_TRUE(unquoted_with_blanks("C:\\Program Files\\x.exe"));
    EXPECT_FALSE(unquoted_with_blanks("\"C:\\Program Files\\x.exe\" "));
    EXPECT_FALSE(unquoted_with_blanks("C:\\Tools\\x.exe  "));

    // In these cases 0x02 and 0x06 count as on and 0x03 and 0x07 as off, read from the first byte;
    // empty data counts as on.
    EXPECT_FALSE(approval_switched_off({0x02, 0, 0}));
    EXPECT_FALSE(approval_switched_off({0x06}));
    EXPECT_TRUE(approval_switched_off({0x03}));
    EXPECT_TRUE(approval_switched_off({0x07}));
    EXPECT_FALSE(approval_switched_off({}));
    EXPECT_EQ(approval_time({0x03, 0, 0, 0, 0x00, 0x86, 0xcd, 0xb1, 0x05, 0x8e, 0xdd, 0x01}),
              "2026-12-17 09:05 UTC");
    // An all-zero time and data with no time bytes both give "".
    EXPECT_EQ(approval_time({0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "");
    EXPECT_EQ(approval_time({0x03}), "");
}

// Hosts match case-blind and cover their subdomains, unless the entry starts with a dot, which
// means this host only. Paths match as case-sensitive prefixes (/tick matches /tickets, /Tickets
// does not). Port 443 matches https but 8443 does not, and a scheme must match. User info and
// fragments are ignored, while a query the URL lacks rules the entry out. "ample" is not a whole
// label, and "" matches nothing.
TEST(MachineChecks, UrlFiltersReadAsTheBrowserReadsThem) {
    const std::string tickets = "https://portal.brevant.example/tickets";
    struct Row {
        const char* entry;
        bool matches;
    };
    for (const Row& row : std::vector<Row>{{"*", true},
                                           {"brevant.example", true},
                                           {"portal.brevant.example", true},
                                           {"PORTAL.Brevant.example/", true},
                                           {"https://portal.brevant.example/tickets", true},
                                           {"https://portal.brevant.example:443/tick", true},
                                           {".portal.brevant.example", true},
                                           {"user:pass@portal.brevant.example", true},
                                           {"portal.brevant.example#part", true},
                                           {".brevant.example", false},
                                           {"http://*", false},
                                           {"file://*", false},
                                           {"javascript://*", false},
                                           {"portal.brevant.example/admin", false},
                                           {"portal.brevant.example/Tickets", false},
                                           {"portal.brevant.example:8443", false},
                                           {"portal.brevant.example/tickets?x=1", false},
                                           {"ample", false},
                                           {"other.example", false},
                                           {"", false}}) {
        EXPECT_EQ(url_filter_matches(row.entry, tickets), row.matches) << row.entry;
    }

    // The most specific entry decides; an allow entry wins a tie.
    const auto decided = [&](std::vector<std::string> block, std::vector<std::string> allow) {
        const auto decision = decide_url(block, allow, tickets);
        return decision ? (decision->blocked ? "blocked by " : "allowed by ") + decision->entry
                        : std::string("no entry");
    };
    EXPECT_EQ(decided({"*"}, {"portal.brevant.example"}), "allowed by portal.brevant.example");
    EXPECT_EQ(decided({"portal.brevant.example"}, {"brevant.example"}),
              "blocked by portal.brevant.example");
    EXPECT_EQ(decided({"portal.brevant.example/tickets"}, {"portal.brevant.example"}),
              "blocked by portal.brevant.example/tickets");
    EXPECT_EQ(decided({"portal.brevant.example"}, {"https://portal.brevant.example"}),
              "allowed by https://portal.brevant.example");
    EXPECT_EQ(decided({"file://*", "http://*", "javascript://*"}, {}), "no entry");

    // The machine's list replaces the user's; filters that decide nothing are left out.
    MachineState state = healthy();
    const std::string machine = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Edge";
    const std::string user = "HKCU\\SOFTWARE\\Policies\\Microsoft\\Edge";
    state.browser.policies = {{machine, "URLBlocklist", "games.example"},
                              {machine, "URLBlocklist", "http://*"},
                              {user, "URLBlocklist", "*"},
                              {machine, "URLAllowlist", "intranet.example"}};
    auto lines = judge_machine(state);
    EXPECT_EQ(names_with(lines, Verdict::problem), std::vector<std::string>{});
    for (const CheckLine& line : lines) {
        if (line.name == "browser policies") {
            EXPECT_EQ(line.evidence.find("games.example"), std::string::npos) << line.evidence;
        }
    }
    // The machine allowlist outweighs "*", so there is no problem, and the evidence says which
    // entry lets the portal through.
    state.browser.policies = {{machine, "URLBlocklist", "*"},
                              {machine, "URLAllowlist", "portal.brevant.example"}};
    lines = judge_machine(state);
    EXPECT_EQ(names_with(lines, Verdict::problem), std::vector<std::string>{});
    for (const CheckLine& line : lines) {
        if (line.name == "browser policies") {
            EXPECT_NE(line.evidence.find("URLAllowlist = portal.brevant.example lets the portal "
                                         "through"),
                      std::string::npos)
                << line.evidence;
        }
    }
}

TEST(MachineChecks, PreferencesPlacementAndLogFailures) {
    const auto own = read_window_placement(OWN_PLACEMENT);
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->own);
    // Shown as "left, top to right, bottom".
    EXPECT_EQ(own->placement, "80, 60 to 680, 860");
    const auto moved = read_window_placement(
        R"({"browser":{"app_window_placement":{"bottom":900,"left":10,"right":610,"top":100}}})");
    ASSERT_TRUE(moved.has_value());
    EXPECT_FALSE(moved->own);
    // Each of these gives nullopt: no JSON object, a "browser" that is not an object, no
    // placement, or a number given as a string.
    for (const char* text : {"", "not json", "[]", R"({"browser":1})", R"({"browser":{}})",
                             R"({"browser":{"app_window_placement":{"left":"80"}}})"}) {
        EXPECT_FALSE(read_window_placement(text).has_value()) << text;
    }

    const std::vector<std::string> log = {
        "t [1] start: brevant-portal-tray 1.0.0 on Windows x64: first instance",
        "t [1] Edge/Chrome not found; opening https://portal.brevant.example/tickets in the "
        "default browser",
        "t [1] contact window failed: WebView2Loader.dll could not be loaded",
        "t [2] the running instance did not respond within 5 seconds; this start ends",
        "t [3] Failed to setup app: 0x80004005",
        "t [3] Could not read the settings",
        std::string("t [5] ") + std::string(INTERACTIVE_START_LINE),
        "t [5] contact window failed: the check's own click",
        std::string("t [5] ") + std::string(INTERACTIVE_END_LINE),
        "t [6] start: brevant-portal-tray 1.0.0 on Windows x64: first instance"};
    EXPECT_EQ(failure_lines(log),
              (std::vector<std::string>{log[1], log[2], log[3], log[4], log[5]}));

    // The percentage is dpi * 100 / 96: 144 gives 150 and 120 gives 125.
    EXPECT_EQ(scale_text(96), "100 % (96 dpi)");
    EXPECT_EQ(scale_text(144), "150 % (144 dpi)");
    EXPECT_EQ(scale_text(120), "125 % (120 dpi)");
}

TEST(CheckReport, LinesHeadingAndClosingCount) {
    const std::vector<CheckLine> lines = {
        {"program", Verdict::ok, "C:\\x.exe, version 1.0.0"},
        {"signature", Verdict::not_checked, "an unsigned build"},
        {"log file", Verdict::problem, "two\nlines", {"quoted one", "quoted\ntwo"}},
    };
    // Heading lines, then a blank line, then "name: verdict: evidence" with newlines turned into
    // spaces, then each quoted line indented as "    | " and flattened the same way, then a blank
    // line and the counts with the status.
    EXPECT_EQ(format_report({"Corvane check 1.0.0"}, lines),
              "Corvane check 1.0.0\n"
              "\n"
              "program: ok: C:\\x.exe, version 1.0.0\n"
              "signature: not checked: an unsigned build\n"
              "log file: problem: two lines\n"
              "    | quoted one\n"
              "    | quoted two\n"
              "\n"
              "result: 1 problem, 1 not checked, 1 ok; status 1\n");
    EXPECT_EQ(report_status(lines), 1);
    // What a log holds is shown, never passed on raw: control bytes escaped, bad UTF-8 replaced.
    EXPECT_EQ(
        format_check_line({"log file", Verdict::ok, "x", {"a\x1b[2Jb\tc\xff\xc3(d \xc3\xa9"}}),
        "log file: ok: x\n    | a\\x1B[2Jb\\x09c\xEF\xBF\xBD\xEF\xBF\xBD(d \xc3\xa9\n");
    // Seven replacements, one for each byte of the three- and four-byte sequences; DEL is escaped
    // as \x7F, as ESC and tab are above.
    EXPECT_EQ(printable_text("\xed\xa0\x80\xf4\x90\x80\x80\x7f"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "\\x7F");
    // With no heading lines there is no heading and no blank line after it, and a report without
    // problems says "nothing wrong found".
    EXPECT_EQ(format_report({}, {{"program", Verdict::ok, "x"}}),
              "program: ok: x\n\nresult: nothing wrong found, 0 not checked, 1 ok; status 0\n");
}

}  // namespace
}  // namespace corvane::check
