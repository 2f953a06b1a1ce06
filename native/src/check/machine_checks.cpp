/*
 * Turns a gathered MachineState into report lines. judge_machine runs five groups in a fixed order
 * (installation, running instance and log, tray and displays, browser and profile, web view
 * runtime and environment) and joins their lines in that order. Each group picks ok, problem or
 * not_checked from the facts and writes the remedy into the evidence text, so the reader of the
 * report needs no other source. The exported helpers after the groups do the finer reading:
 * parsing Run-entry commands, comparing Windows paths, decoding the start-up approval bytes,
 * picking failure lines from the log tail, reading the app window placement from the browser's
 * Preferences JSON, and judging address filter lists. Nothing here changes the MachineState it
 * reads.
 */
#include "check/machine_checks.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/provider.hpp"
#include "launch/app_window.hpp"
#include "shell/window_book.hpp"

namespace corvane::check {
namespace {

// Each byte goes through unsigned char before tolower, so bytes of 0x80 and above are never passed
// as negative values; only ASCII letters change. Used for case-blind matching of log lines, URL
// schemes and hosts.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Width and height come from the edges, then the top-left corner. Example: left 10, top 20, right
// 110, bottom 70 gives "100x50 at 10, 20".
std::string rect_text(const Rect& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " at " +
           std::to_string(r.left) + ", " + std::to_string(r.top);
}

// Two lowercase hex digits per byte with no separator. The buffer holds two digits plus the
// terminator. Example: {0x02, 0xff} gives "02ff"; an empty vector gives an empty string.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long days, int& year, int& month, int& day) {
    // The count is shifted to start at 0000-03-01, so a leap day falls at the end of its counting
    // year; 719468 is the number of days from that date to 1970-01-01.
    days += 719468;
    // An era is 400 years of 146097 days. Subtracting 146096 first makes the division round down
    // for negative counts, so dates before the shifted start get a negative era.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    // The year inside the era (0 to 399). The three divisions take out the leap days that have
    // passed so far, so the division by 365 lands on the right year.
    const long long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long day_of_year =
        of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // The month counts from March as 0. 153 days make five such months, which gives the months'
    // lengths without a table.
    const long long mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    // Month indexes 0 to 9 are March to December; 10 and 11 are January and February. Example:
    // days 0 gives of_era 135080, year_of_era 369, day_of_year 306, mp 10, day 1, month 1.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year, because the counting year began in
    // March. The trace above gives 369 + 1600 + 1 = 1970, so day 0 is 1970-01-01.
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

// How to have the program write its login entry again, at once and without ending it.
std::string rewrite_entry_step(const std::string& program) {
    // The remedy text that every login-entry problem except the policy one ends with.
    return "run \"" + program +
           "\" --login-entry (or Quit Corvane and start it again: a start while it runs only "
           "hands over to the running one)";
}

// The checks run from the most basic to the finest: whether there is an entry at all, whether it
// resolves to a file, whether that file is the program, whether the command is quoted, and whether
// a policy switches Run entries off. Only the first failure is reported.
CheckLine login_entry_line(const MachineState& state) {
    const InstallationFacts& installed = state.installation;
    const std::string& program = state.program.path;
    if (!installed.login_entry) {
        return problem(
            "login entry",
            "neither this user nor the machine has a \"Corvane\" Run entry that starts " + program +
                ": the program does not start at logon; " + rewrite_entry_step(program));
    }
    const LoginEntry& entry = *installed.login_entry;
    // The evidence names the registry key, the value name and the command, so the user can find
    // the value in the registry.
    const std::string where = entry.key + "\\" + entry.name + " = " + entry.command +
                              (entry.expandable ? " (variables expanded at logon)" : "");
    // No resolved file while the program itself is missing and the command names it: the cause is
    // the missing program, which the program line already reports as a problem, so this line says
    // it could not look instead of failing twice.
    if (entry.started.empty() && !state.program.present &&
        same_windows_path(command_program(entry.command), program)) {
        return not_checked("login entry", where +
                                              " names the program, which is missing (see "
                                              "the program line)");
    }
    if (entry.started.empty()) {
        return problem("login entry",
                       where + " names no program that exists: " + rewrite_entry_step(program));
    }
    // The entry resolved to a real file, but the comparison with the expected program path shows
    // another file. The comparison ignores case and the direction of the slashes.
    if (!same_windows_path(entry.started, program)) {
        return problem("login entry", where + " starts " + entry.started + ", not " + program +
                                          ": " + rewrite_entry_step(program));
    }
    // Reached only when the started file is the program. A command that has no leading quotation
    // mark and still holds a blank or tab counts here.
    if (unquoted_with_blanks(entry.command)) {
        return problem("login entry",
                       where +
                           " is not in quotation marks: at logon Windows tries the path up to "
                           "each blank first (C:\\Program.exe and the like), which anyone who "
                           "can write there could plant; " +
                           rewrite_entry_step(program) + " (it writes the entry quoted)");
    }
    // An entry in the machine's Run key is checked against the machine policy, and a user's entry
    // against the user policy. A non-empty string names the policy that blocks the entry.
    const std::string& policy =
        entry.machine ? installed.machine_run_disabled : installed.user_run_disabled;
    if (!policy.empty()) {
        return problem("login entry",
                       where + ", but the policy " + policy + " stops every " +
                           (entry.machine ? "per-machine" : "per-user") +
                           " Run entry, so the program does not start at logon; ask whoever "
                           "manages the group policies to lift it, or have the user start "
                           "Corvane from the Start menu after each logon");
    }
    return ok("login entry", "starts " + entry.started + " at logon (" + where + ")");
}

// Builds the installation lines in this order: program, signature, Apps & features entry, per-user
// setup entry, login entry, approval, web view loader. Each of these pushes one line.
std::vector<CheckLine> installation_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const ProgramFacts& program = state.program;
    if (!program.present) {
        lines.push_back(problem("program", "no program at " + program.path + " (" +
                                               program.found_by + "): install the package again"));
    } else {
        lines.push_back(ok("program", program.path + ", version " +
                                          (program.version.empty() ? std::string("unknown (no "
                                                                                 "version "
                                                                                 "information)")
                                                                   : program.version) +
                                          " (" + program.found_by + ")"));
    }

    // An unsigned file is not_checked rather than a problem. The why tells an unsigned build apart
    // from a file that is not there.
    switch (program.signature) {
        case Signature::none:
            lines.push_back(not_checked("signature", program.present
                                                         ? "the program file carries no "
                                                           "signature (an unsigned build)"
                                                         : "there is no program file"));
            break;
        case Signature::valid:
            lines.push_back(ok("signature", program.signature_detail));
            break;
        case Signature::invalid:
            lines.push_back(problem("signature", program.signature_detail +
                                                     ": the file was changed after signing, or "
                                                     "the signer is not trusted here; install "
                                                     "the package again from a copy you trust"));
            break;
        // The facts could not tell whether the signature holds; their detail becomes the reason.
        case Signature::unknown:
            lines.push_back(not_checked("signature", program.signature_detail));
            break;
    }

    const InstallationFacts& installed = state.installation;
    // Without a version from the uninstall entry the package counts as not installed, even when
    // the program file exists.
    if (!installed.entry_version) {
        lines.push_back(problem("Apps & features entry",
                                "there is no \"Corvane\" entry: the package is not installed "
                                "(the program may have been copied by hand)"));
    } else {
        lines.push_back(ok("Apps & features entry", "Corvane " + *installed.entry_version +
                                                        (installed.entry_location.empty()
                                                             ? std::string()
                                                             : " in " + installed.entry_location)));
    }

    if (!installed.setup_command) {
        lines.push_back(problem("per-user setup entry",
                                "there is none: users who log on after the installation get no "
                                "login entry; install the package again"));
    } else if (!same_windows_path(command_program(*installed.setup_command), program.path)) {
        lines.push_back(problem("per-user setup entry", "runs " + *installed.setup_command +
                                                            ", not " + program.path +
                                                            ": install the package again"));
    } else {
        // This user's logon not having run the setup is still ok, because the installing user gets
        // the login entry from the package itself.
        std::string seen =
            installed.user_setup_version
                ? "this user's logon ran it for version " + *installed.user_setup_version
                : std::string(
                      "this user's logon has not run it (the user who installed gets "
                      "the login entry from the package)");
        lines.push_back(ok("per-user setup entry",
                           "version " + installed.setup_version + ", " + std::move(seen)));
    }

    lines.push_back(login_entry_line(state));

    // The report treats a missing approval value as switched on.
    if (!installed.approval) {
        lines.push_back(
            ok("login entry switched on", "no start-up approval value: Windows starts the entry"));
    } else if (approval_switched_off(*installed.approval)) {
        // Empty when the bytes are too short or hold no time; the text then simply leaves out the
        // date.
        const std::string when = approval_time(*installed.approval);
        lines.push_back(problem(
            "login entry switched on",
            "the user switched Corvane off in Task Manager's Startup apps (or Settings > Apps > "
            "Startup)" +
                (when.empty() ? std::string() : " on " + when) +
                ", so it does not start at logon; ask the user whether that was meant, then switch "
                "it on there (a start of Corvane switches it on as well) (value " +
                hex_bytes(*installed.approval) + ")"));
    } else {
        lines.push_back(ok("login entry switched on",
                           "approved (value " + hex_bytes(*installed.approval) + ")"));
    }

    const LoaderFacts& loader = state.loader;
    // The package leaving the loader out is only judged when the file is also absent. A present
    // file, or an absent file the package did install, falls to the later branches.
    if (!loader.present && loader.left_out_by_package) {
        lines.push_back(not_checked(
            "web view loader",
            "this package was built without the web view loader, so the contact card shows its "
            "details in a box instead of its page; nothing to mend on this machine (for whoever "
            "builds the package: make package WEBVIEW2_LOADER=<path of WebView2Loader.dll>)"));
    } else if (!loader.present) {
        lines.push_back(problem("web view loader",
                                "no WebView2Loader.dll at " + loader.path +
                                    ", though the package installed it: the contact card shows a "
                                    "box instead of its page; install the package again"));
    } else if (!loader.load_error.empty()) {
        lines.push_back(problem("web view loader", loader.path + " " + loader.load_error +
                                                       ": the contact card shows a box instead "
                                                       "of its page; install the package again"));
    } else {
        lines.push_back(ok("web view loader",
                           loader.path +
                               " loads from the program's folder with library search restricted "
                               "to System32, and has CreateCoreWebView2EnvironmentWithOptions"));
    }
    return lines;
}

// Gives two lines for the instance (the instance and its hand-over window), then one for the log
// file. When no instance runs, the hand-over window cannot be looked at, so it is not_checked.
std::vector<CheckLine> running_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const InstanceFacts& instance = state.instance;
    if (!instance.running) {
        std::string why = "no instance runs in this session";
        // Closing the contact card, the program's only window, ends the program: the commonest
        // reason for an icon that has gone, and one the log's last line tells.
        const auto& log_lines = state.log.last_lines;
        // The reason is added only when the log's very last line carries the last-window-closed
        // marker. A marker earlier in the tail does not count.
        if (!log_lines.empty() &&
            log_lines.back().find(shell::LAST_WINDOW_CLOSED) != std::string::npos) {
            why += " (the contact card was closed, which ends the program; the log's last line: " +
                   log_lines.back() + ")";
        }
        lines.push_back(problem("instance", why + ": start Corvane from the Start menu"));
        lines.push_back(not_checked("hand-over window", "no instance runs"));
    } else {
        lines.push_back(ok("instance", "the single-instance mutex is held in this session"));
        if (!instance.window_found) {
            lines.push_back(problem("hand-over window",
                                    "the running instance has no hand-over window: a second start "
                                    "cannot reach it; end Corvane in Task Manager and start it "
                                    "again"));
        } else if (!instance.answer_ms) {
            lines.push_back(
                problem("hand-over window",
                        "did not answer within 2 seconds (process " +
                            std::to_string(instance.window_process.value_or(0)) +
                            "): the program is hung; end it in Task Manager and start it again"));
        } else {
            lines.push_back(ok("hand-over window",
                               "process " + std::to_string(instance.window_process.value_or(0)) +
                                   " answered in " + std::to_string(*instance.answer_ms) + " ms"));
        }
    }

    const LogFacts& log = state.log;
    // Order of the log cases: a folder that could not be found, then a write error, then a missing
    // file. Only a readable, present log reaches the ok branch with its quoted failures.
    if (!log.folder_unknown.empty()) {
        lines.push_back(problem("log file", log.folder_unknown));
    } else if (!log.write_error.empty()) {
        lines.push_back(problem("log file", "this user cannot write " + log.path + ": " +
                                                log.write_error +
                                                ", so the program keeps no log; give the user "
                                                "back write access to it (its folder's "
                                                "Properties > Security, or clear its read-only "
                                                "attribute)"));
    } else if (!log.present) {
        lines.push_back(problem("log file", "there is no log at " + log.path +
                                                ": the program has not run for this user; start "
                                                "it from the Start menu and run the check again"));
    } else {
        CheckLine line = ok("log file", log.path);
        // The failure lines drop the markers and the check's own bracketed run. They are quoted
        // under the line, and their count goes into the evidence.
        auto failures = failure_lines(log.last_lines);
        line.evidence += ", last " + std::to_string(log.last_lines.size()) + " lines read, " +
                         std::to_string(failures.size()) + " failure lines";
        if (!log.last_lines.empty()) line.evidence += "; last line: " + log.last_lines.back();
        line.quoted = std::move(failures);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Gives the tray icon line and the icon place line, then one displays line. The icon place is
// judged only when both the icon rectangle and the visible area are known.
std::vector<CheckLine> tray_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const TrayFacts& tray = state.tray;
    if (!state.instance.running) {
        lines.push_back(not_checked("tray icon", "no instance runs"));
        lines.push_back(not_checked("icon place", "no instance runs"));
    } else if (!tray.tray_window_found) {
        lines.push_back(problem("tray icon",
                                "the running instance has no tray window: end "
                                "brevant-portal-tray.exe in Task Manager (Details) and start "
                                "Corvane from the Start menu; if it happens again, send the log"));
        lines.push_back(not_checked("icon place", "there is no icon"));
    } else if (!tray.icon_found) {
        lines.push_back(problem("tray icon",
                                "the notification area does not hold the program's "
                                "icon: " +
                                    tray.icon_evidence +
                                    "; end brevant-portal-tray.exe in Task Manager (Details) "
                                    "and start Corvane from the Start menu; if the icon goes "
                                    "again, note the time and send the log"));
        lines.push_back(not_checked("icon place", "there is no icon"));
    } else {
        // The icon can be found while its rectangle is not known. The rectangle is added to the
        // evidence only when there is one.
        lines.push_back(ok("tray icon", tray.icon
                                            ? tray.icon_evidence + ", " + rect_text(*tray.icon)
                                            : tray.icon_evidence));
        if (!tray.icon) {
            lines.push_back(not_checked("icon place", tray.icon_unknown));
        } else if (!tray.visible_area) {
            lines.push_back(not_checked("icon place", tray.area_unknown));
        } else if (rect_inside(*tray.icon, *tray.visible_area)) {
            lines.push_back(ok("icon place", "in the taskbar's visible notification area (" +
                                                 rect_text(*tray.visible_area) + ")"));
        } else {
            lines.push_back(problem(
                "icon place",
                "hidden in the overflow (the ^ button), outside the visible notification area " +
                    rect_text(*tray.visible_area) +
                    ": the user drags it onto the taskbar, or pins it with Settings > "
                    "Personalization > Taskbar > Other system tray icons (Windows 11) or Select "
                    "which icons appear on the taskbar (Windows 10)"));
        }
    }

    const DisplayFacts& displays = state.displays;
    // A non-empty unknown text means the displays could not be listed; it becomes the reason.
    if (!displays.unknown.empty()) {
        lines.push_back(not_checked("displays", displays.unknown));
    } else {
        std::string text;
        for (const MonitorFacts& monitor : displays.monitors) {
            if (!text.empty()) text += "; ";
            text += rect_text(monitor.bounds) + ", scale " + scale_text(monitor.dpi);
            if (monitor.primary) text += ", primary";
            if (monitor.taskbar) text += ", taskbar";
        }
        // False when no monitor is flagged as holding the taskbar, and also when the list is
        // empty.
        const bool taskbar_known = std::any_of(displays.monitors.begin(), displays.monitors.end(),
                                               [](const MonitorFacts& m) { return m.taskbar; });
        if (!taskbar_known) text += "; no taskbar found";
        lines.push_back(ok(
            "displays", std::to_string(displays.monitors.size()) +
                            (displays.monitors.size() == 1 ? " monitor: " : " monitors: ") + text));
    }
    return lines;
}

// key\name = value, the form every policy takes in the evidence.
std::string policy_text(const PolicyValue& policy) {
    return policy.key + "\\" + policy.name + " = " + policy.value;
}

// The addresses the program opens in the app window.
std::vector<std::string> portal_addresses() {
    // Three addresses: the portal root with a trailing slash, and the two pages built with
    // portal_page. Each one is judged against the address filters.
    return {std::string(PORTAL_URL) + "/", portal_page(TICKETS_PATH), portal_page(NEW_TICKET_PATH)};
}

// One address filter list as the browser reads it: the machine's entries where the machine sets
// the list (the user's are then ignored), else the user's.
std::vector<const PolicyValue*> effective_list(const std::vector<PolicyValue>& policies,
                                               std::string_view name) {
    // A key that starts with "HKLM" counts as the machine's; any other key counts as the user's.
    // The pointers point into policies, so they stay valid only while that vector lives unchanged.
    std::vector<const PolicyValue*> machine;
    std::vector<const PolicyValue*> user;
    for (const PolicyValue& policy : policies) {
        if (policy.name != name) continue;
        (policy.key.rfind("HKLM", 0) == 0 ? machine : user).push_back(&policy);
    }
    return machine.empty() ? user : machine;
}

// Filter-list values are skipped in the first loop and judged below, through decide_url, against
// each portal address. Harmful findings make a problem that also lists the other policies after
// "also"; otherwise the line is ok.
CheckLine policies_line(const std::vector<PolicyValue>& policies) {
    std::vector<std::string> harmful;
    std::vector<std::string> others;
    for (const PolicyValue& policy : policies) {
        if (policy.name == "URLBlocklist" || policy.name == "URLAllowlist") continue;
        if (policy.name == "UserDataDir") {
            harmful.push_back(policy_text(policy) +
                              " (the app window opens on the user's everyday profile, with its "
                              "size and place kept there: have the policy left unset for these "
                              "users)");
        } else if ((policy.name == "BrowserSignin" && policy.value == "2") ||
                   (policy.name == "ForceBrowserSignin" && policy.value == "1")) {
            harmful.push_back(policy_text(policy) +
                              " (the app window asks for a browser sign-in before the ticket "
                              "list: the user signs in once, or the policy is lifted for them)");
        } else {
            others.push_back(policy_text(policy));
        }
    }
    const auto blocklist = effective_list(policies, "URLBlocklist");
    const auto allowlist = effective_list(policies, "URLAllowlist");
    std::vector<std::string> block_entries;
    std::vector<std::string> allow_entries;
    for (const PolicyValue* entry : blocklist) block_entries.push_back(entry->value);
    for (const PolicyValue* entry : allowlist) allow_entries.push_back(entry->value);
    // Maps the deciding entry's value back to its registry value for the evidence. When several
    // entries share that value, the first one is shown; when none is found, the raw value is.
    const auto text_of = [&](const FilterDecision& decision) {
        for (const PolicyValue* entry : decision.blocked ? blocklist : allowlist) {
            if (entry->value == decision.entry) return policy_text(*entry);
        }
        return decision.entry;
    };
    std::vector<std::string> deciding;
    for (const std::string& address : portal_addresses()) {
        // No decision means no entry in either list matches, so the address is neither blocked nor
        // let through by a filter.
        const auto decision = decide_url(block_entries, allow_entries, address);
        if (!decision) continue;
        const std::string text = text_of(*decision);
        if (decision->blocked) {
            harmful.push_back(
                text + " blocks " + address + " (the app window shows a blocked page: have " +
                std::string(PORTAL_LABEL) + " added to URLAllowlist, or the entry taken out)");
        } else if (std::find(deciding.begin(), deciding.end(), text) == deciding.end()) {
            deciding.push_back(text);
            others.push_back(text + " lets the portal through");
        }
    }
    // Puts separator between the parts, not before the first. Example: {"a", "b"} with "; " gives
    // "a; b".
    const auto joined = [](const std::vector<std::string>& parts, const char* separator) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
        return text;
    };
    if (!harmful.empty()) {
        std::string text = joined(harmful, "; ");
        for (const std::string& policy : others) text += "; also " + policy;
        return problem("browser policies", text);
    }
    if (others.empty()) {
        return ok("browser policies",
                  "none that changes the app window (user data folder, sign-in, first run, "
                  "address filters covering the portal)");
    }
    return ok("browser policies", joined(others, "; "));
}

std::vector<CheckLine> browser_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const BrowserFacts& browser = state.browser;
    // No browser was chosen; every path that was tried is listed so the user can see where the
    // check looked.
    if (!browser.chosen) {
        std::string tried;
        for (const std::string& candidate : browser.candidates) {
            tried += (tried.empty() ? "" : ", ") + candidate;
        }
        lines.push_back(problem("browser", "neither Edge nor Chrome at " + tried +
                                               ": portal pages open in the default browser, not "
                                               "in the app window; install Microsoft Edge"));
        lines.push_back(not_checked("browser policies", "there is no browser"));
    } else {
        lines.push_back(ok("browser", *browser.chosen + ", version " +
                                          (browser.version.empty()
                                               ? std::string("unknown (no version information)")
                                               : browser.version)));
        lines.push_back(policies_line(browser.policies));
    }

    const ProfileFacts& profile = state.profile;
    // Order of the profile cases: missing folder (ok, it is made later), unreadable Preferences,
    // no Preferences, readable placement, and Preferences without a placement.
    if (!profile.folder_present) {
        lines.push_back(ok("browser profile", profile.folder +
                                                  " is not there yet: the first \"Manage "
                                                  "Tickets\" makes it"));
    } else if (!profile.read_error.empty()) {
        lines.push_back(problem("browser profile", profile.folder +
                                                       ": its Preferences cannot be "
                                                       "read: " +
                                                       profile.read_error +
                                                       "; give the user back access to the "
                                                       "folder (Properties > Security)"));
    } else if (!profile.preferences) {
        lines.push_back(ok("browser profile",
                           profile.folder + ", no Preferences yet (the next start writes them)"));
    } else if (const auto placement = read_window_placement(*profile.preferences)) {
        lines.push_back(ok("browser profile",
                           profile.folder + ", Preferences place the app window at " +
                               placement->placement +
                               (placement->own ? " (the program's own placement)"
                                               : " (the browser kept the user's last place; "
                                                 "the next start writes the program's again)")));
    } else {
        lines.push_back(ok("browser profile", profile.folder +
                                                  ", Preferences hold no window placement (the "
                                                  "next start writes it)"));
    }
    return lines;
}

std::vector<CheckLine> web_view_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const RuntimeFacts& runtime = state.runtime;
    if (!runtime.unknown.empty()) {
        lines.push_back(not_checked("web view runtime", runtime.unknown));
    } else if (runtime.version.empty()) {
        lines.push_back(problem("web view runtime",
                                "no WebView2 runtime is installed: the contact card shows a "
                                "message box; install the Evergreen WebView2 runtime"));
    } else {
        lines.push_back(
            ok("web view runtime",
               "version " + runtime.version +
                   (runtime.where.empty() ? std::string() : " (" + runtime.where + ")")));
    }

    const EnvironmentFacts& environment = state.environment;
    // A non-empty unknown means the environment could not be tried; its text becomes the reason.
    if (!environment.unknown.empty()) {
        lines.push_back(not_checked("web view environment", environment.unknown));
    } else if (environment.created) {
        lines.push_back(ok("web view environment", environment.detail));
    } else {
        lines.push_back(problem("web view environment",
                                environment.detail +
                                    ": the contact card shows a box instead of its page; "
                                    "repair or reinstall the WebView2 runtime (Apps & features), "
                                    "and if it stays, send this report to the developers"));
    }
    return lines;
}

}  // namespace

// The lines come in group order, installation first. Each part is a copy of a vector from the
// initializer list, so its lines can be moved out.
std::vector<CheckLine> judge_machine(const MachineState& state) {
    std::vector<CheckLine> lines = installation_lines(state);
    for (auto part :
         {running_lines(state), tray_lines(state), browser_lines(state), web_view_lines(state)}) {
        for (CheckLine& line : part) lines.push_back(std::move(line));
    }
    return lines;
}

// Leading blanks and tabs are skipped. A quoted command gives the text between the first pair of
// quotation marks, or everything after the first quotation mark when it is never closed. An
// unquoted command gives the whole rest with its trailing blanks trimmed, arguments included.
// Example: "\"C:\\A B\\c.exe\" --x" gives C:\A B\c.exe. A blank or empty command gives an empty
// string.
std::string command_program(std::string_view command) {
    const auto first = command.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    command.remove_prefix(first);
    if (command.front() == '"') {
        const auto close = command.find('"', 1);
        return std::string(command.substr(
            1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    const auto last = command.find_last_not_of(" \t");
    // last cannot be npos here, because a non-blank byte was found above.
    return std::string(command.substr(0, last + 1));
}

// ASCII letters compare without case, and '/' equals '\'. There is no other normalizing (no "..",
// no trailing separators). An empty a never matches, even an empty b. Example: "C:/X/y.exe" and
// "c:\x\Y.EXE" are the same.
bool same_windows_path(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

bool approval_switched_off(const std::vector<std::uint8_t>& approval) {
    // The lowest bit of the first byte marks the entry as switched off. An empty value counts as
    // on.
    return !approval.empty() && (approval.front() & 1) != 0;
}

std::string approval_time(const std::vector<std::uint8_t>& approval) {
    // Bytes 4 to 11 hold a little-endian count of 100-nanosecond ticks, so fewer than 12 bytes
    // carry no time.
    if (approval.size() < 12) return {};
    std::uint64_t ticks = 0;
    // The loop runs from byte 11 down to byte 4, so byte 11 ends up most significant and byte 4
    // least.
    for (int i = 11; i >= 4; --i) ticks = (ticks << 8) | approval[static_cast<std::size_t>(i)];
    if (ticks == 0) return {};
    // 100-nanosecond units since 1601-01-01; 11644473600 seconds lie between 1601 and 1970.
    const long long seconds = static_cast<long long>(ticks / 10'000'000) - 11'644'473'600LL;
    // Floored division, so in_day stays within 0 to 86399 for times before 1970. Example: seconds
    // -1 gives days -1 and in_day 86399, that is 1969-12-31 23:59.
    const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const long long in_day = seconds - days * 86400;
    int year = 0;
    int month = 0;
    int day = 0;
    civil_from_days(days, year, month, day);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02lld:%02lld UTC", year, month, day,
                  in_day / 3600, in_day % 3600 / 60);
    return text;
}

// Finds the file that an unquoted command would start. It tries the prefix up to each blank or
// tab, shortest first, and returns the first one is_file accepts. Each try also tries a ".exe"
// form. A quoted command tries only its quoted path. Example: "C:\\Program Files\\x.exe -a" tries
// C:\Program, C:\Program.exe, then C:\Program Files\x.exe. An empty result means nothing was
// found.
std::string started_program(std::string_view command,
                            const std::function<bool(const std::string&)>& is_file) {
    const auto first = command.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    command.remove_prefix(first);
    const auto with_extension = [&](std::string path) -> std::string {
        const auto slash = path.find_last_of("\\/");
        const auto dot = path.find_last_of('.');
        if (is_file(path)) return path;
        // ".exe" is added only when the last path part has no dot. A dot in a folder name before
        // the last slash does not count. Example: C:\d.d\prog is tried as C:\d.d\prog.exe.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            path += ".exe";
            if (is_file(path)) return path;
        }
        return {};
    };
    if (command.front() == '"') return with_extension(command_program(command));
    // Each pass moves end to the next blank or tab after the previous one. When none is left, end
    // is npos: the whole command is the last candidate, and the loop stops after it.
    for (std::size_t end = 0; end != std::string_view::npos;) {
        end = command.find_first_of(" \t", end + 1);
        const std::string candidate(command.substr(0, end));
        if (std::string found = with_extension(candidate); !found.empty()) return found;
    }
    return {};
}

bool unquoted_with_blanks(std::string_view command) {
    const auto first = command.find_first_not_of(" \t");
    // An empty command, or one whose first non-blank byte is a quotation mark, is never reported.
    if (first == std::string_view::npos || command[first] == '"') return false;
    // For an unquoted command, command_program gives the whole trimmed text, so any blank or tab
    // after the leading ones makes this true.
    return command_program(command).find_first_of(" \t") != std::string::npos;
}

// Keeps the log lines that contain any of the words below, in any case, in their order and with
// duplicates. Lines between the interactive start and end markers belong to the check's own run
// and are skipped. The marker lines themselves are never kept.
std::vector<std::string> failure_lines(const std::vector<std::string>& lines) {
    // The words the program's failure lines use ("contact window failed: ...", "Edge/Chrome not
    // found", "did not respond", "could not be loaded", "cannot", "refused"), in any case.
    static constexpr std::string_view WORDS[] = {"fail",      "not found", "did not",
                                                 "could not", "cannot",    "can't",
                                                 "unable",    "refused",   "error"};
    std::vector<std::string> found;
    bool own_run = false;
    for (const std::string& line : lines) {
        if (line.find(INTERACTIVE_START_LINE) != std::string::npos) {
            own_run = true;
            continue;
        }
        if (line.find(INTERACTIVE_END_LINE) != std::string::npos) {
            // An end without its start in view: every line before it was the check's own.
            if (!own_run) found.clear();
            own_run = false;
            continue;
        }
        if (own_run) continue;
        const std::string lower = lower_ascii(line);
        // Matching is by substring, so "error" also matches "errors" or "terror".
        if (std::any_of(std::begin(WORDS), std::end(WORDS), [&](std::string_view word) {
                return lower.find(word) != std::string::npos;
            })) {
            found.push_back(line);
        }
    }
    return found;
}

// Parses without exceptions: text that is not JSON comes back discarded. The placement must sit at
// browser.app_window_placement as an object with integer left, top, right and bottom; anything
// missing or of another type gives nothing. Example: 100, 50, 900, 650 gives "100, 50 to 900,
// 650".
std::optional<PlacementReading> read_window_placement(std::string_view preferences) {
    const auto document = nlohmann::json::parse(preferences, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto browser = document.find("browser");
    if (browser == document.end() || !browser->is_object()) return std::nullopt;
    const auto placement = browser->find("app_window_placement");
    if (placement == browser->end() || !placement->is_object()) return std::nullopt;
    const auto number = [&](const char* name) -> std::optional<long long> {
        const auto member = placement->find(name);
        // Only integer JSON numbers count; a value written as 10.0 makes the whole placement
        // unreadable.
        if (member == placement->end() || !member->is_number_integer()) return std::nullopt;
        return member->get<long long>();
    };
    const auto left = number("left");
    const auto top = number("top");
    const auto right = number("right");
    const auto bottom = number("bottom");
    if (!left || !top || !right || !bottom) return std::nullopt;
    PlacementReading reading;
    reading.placement = std::to_string(*left) + ", " + std::to_string(*top) + " to " +
                        std::to_string(*right) + ", " + std::to_string(*bottom);
    // True only when all four edges equal the program's own constants exactly.
    reading.own = *left == APP_WINDOW_LEFT && *top == APP_WINDOW_TOP &&
                  *right == APP_WINDOW_LEFT + APP_WINDOW_WIDTH &&
                  *bottom == APP_WINDOW_TOP + APP_WINDOW_HEIGHT;
    return reading;
}

// The borders are inclusive, so a rectangle equal to outer counts as inside.
bool rect_inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

namespace {

// An address or a filter entry taken apart. A filter's empty scheme and port match any; its host
// "*" matches every host.
struct UrlParts {
    // Lowercased. It stays empty when the text has no "://" before its first '/' or '?'.
    std::string scheme;
    // Lowercased, with a leading and a trailing dot removed. Any user:pass@ part and the port are
    // taken off.
    std::string host;
    bool exact_host = false;  // the filter's host began with "."
    // Set only when digits follow the colon. An empty port or "*" leaves it unset, which matches
    // any port.
    std::optional<int> port;
    std::string path;
    // True only when something follows the '?': "a.com/?" gives false.
    bool query = false;
    // True when there is a host, or when the scheme is file.
    bool valid = false;
};

// The port an address has when it names none. Filters with a port compare against it.
std::optional<int> default_port(const std::string& scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

UrlParts split_url(std::string_view text) {
    UrlParts parts;
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return parts;
    text.remove_prefix(first);
    // find_last_not_of cannot be npos here, because a non-blank byte exists.
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    // Anything after '#' is dropped.
    text = text.substr(0, text.find('#'));
    if (const auto scheme = text.find("://");
        scheme != std::string_view::npos && scheme < text.find_first_of("/?")) {
        parts.scheme = lower_ascii(text.substr(0, scheme));
        text.remove_prefix(scheme + 3);
    }
    if (const auto query = text.find('?'); query != std::string_view::npos) {
        parts.query = query + 1 < text.size();
        text = text.substr(0, query);
    }
    const auto slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    parts.path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash));
    // rfind uses the last '@', so an '@' inside the user part does not split the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user:pass@ is ignored
    }
    // A colon followed later by ']' belongs to a bracketed address like [::1], so it is not taken
    // as a port.
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        if (!digits.empty() && digits != "*") {
            // A port that is not all digits, or is longer than five, returns parts with valid
            // still false, so such an entry matches nothing. The length limit also keeps stoi
            // within range.
            if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
                digits.size() > 5) {
                return parts;
            }
            parts.port = std::stoi(std::string(digits));
        }
    }
    parts.host = lower_ascii(authority);
    // A leading dot means the host must match exactly, without its subdomains.
    if (!parts.host.empty() && parts.host.front() == '.') {
        parts.exact_host = true;
        parts.host.erase(0, 1);
    }
    if (!parts.host.empty() && parts.host.back() == '.') parts.host.pop_back();
    if (parts.path == "/" || parts.path == "/*") parts.path.clear();
    // An entry with only a path, such as "/x", has no host and is invalid unless its scheme is
    // file.
    parts.valid = !parts.host.empty() || parts.scheme == "file";
    return parts;
}

// How specifically a filter matches the address (host length, then path length), or nothing.
std::optional<std::pair<std::size_t, std::size_t>> match_strength(const UrlParts& filter,
                                                                  const UrlParts& address) {
    // A filter with a query is never matched.
    if (!filter.valid || filter.query) return std::nullopt;
    if (!filter.scheme.empty() && filter.scheme != address.scheme) return std::nullopt;
    // When the address has no port and its scheme has no default, the unset value never equals the
    // filter's port, so there is no match.
    if (filter.port &&
        filter.port != (address.port ? address.port : default_port(address.scheme))) {
        return std::nullopt;
    }
    std::size_t host = 0;
    if (filter.host == "*") {
        host = 0;
    } else if (filter.host == address.host) {
        host = filter.host.size() + 1;
    } else if (!filter.exact_host && address.host.size() > filter.host.size() &&
               address.host.compare(address.host.size() - filter.host.size(), filter.host.size(),
                                    filter.host) == 0 &&
               address.host[address.host.size() - filter.host.size() - 1] == '.') {
        host = filter.host.size() + 1;
    } else {
        return std::nullopt;
    }
    // An address without a path counts as "/", so filter paths are compared from the root.
    const std::string address_path = address.path.empty() ? std::string("/") : address.path;
    // A plain string prefix: filter path "/tick" matches "/tickets".
    if (!filter.path.empty() && address_path.rfind(filter.path, 0) != 0) return std::nullopt;
    return std::pair{host, filter.path.size()};
}

}  // namespace

bool url_filter_matches(std::string_view entry, std::string_view url) {
    // True when the entry matches the address at any strength, whether as block or allow.
    return match_strength(split_url(entry), split_url(url)).has_value();
}

std::optional<FilterDecision> decide_url(const std::vector<std::string>& blocklist,
                                         const std::vector<std::string>& allowlist,
                                         std::string_view url) {
    // The address is split once and compared with every entry in both lists.
    const UrlParts address = split_url(url);
    std::optional<FilterDecision> decision;
    std::pair<std::size_t, std::size_t> best{0, 0};
    // Allow entries go second, so that they win a tie.
    for (const bool blocks : {true, false}) {
        for (const std::string& entry : blocks ? blocklist : allowlist) {
            const auto strength = match_strength(split_url(entry), address);
            if (!strength) continue;
            // !decision takes the first match even when its strength is {0, 0}, as the "*" host
            // gives.
            if (!decision || *strength > best || (!blocks && *strength == best)) {
                best = *strength;
                decision = FilterDecision{blocks, entry};
            }
        }
    }
    return decision;
}

std::string scale_text(unsigned dpi) {
    // Rounds to the nearest percent of 96 dpi; 48 is half of 96. Example: 120 dpi gives (12000 +
    // 48) / 96 = 125, so "125 % (120 dpi)"; 144 dpi gives 150.
    const unsigned percent = (dpi * 100 + 48) / 96;
    return std::to_string(percent) + " % (" + std::to_string(dpi) + " dpi)";
}

}  // namespace corvane::check
