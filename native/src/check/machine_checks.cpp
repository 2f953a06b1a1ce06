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

std::string rect_text(const Rect& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " at " +
           std::to_string(r.left) + ", " + std::to_string(r.top);
}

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
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    const long long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long day_of_year =
        of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

std::vector<CheckLine> installation_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const ProgramFacts& program = state.program;
    if (!program.present) {
        lines.push_back(
            problem("program", "no program at " + program.path + ": install the package again"));
    } else {
        lines.push_back(ok("program", program.path + ", version " +
                                          (program.version.empty() ? std::string("unknown (no "
                                                                                 "version "
                                                                                 "information)")
                                                                   : program.version)));
    }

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
                                                     "the signer is not trusted here"));
            break;
        case Signature::unknown:
            lines.push_back(not_checked("signature", program.signature_detail));
            break;
    }

    const InstallationFacts& installed = state.installation;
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
        lines.push_back(problem("per-user setup entry",
                                "runs " + *installed.setup_command + ", not " + program.path));
    } else {
        std::string seen =
            installed.user_setup_version
                ? "this user's logon ran it for version " + *installed.user_setup_version
                : std::string(
                      "this user's logon has not run it (the user who installed gets "
                      "the login entry from the package)");
        lines.push_back(ok("per-user setup entry",
                           "version " + installed.setup_version + ", " + std::move(seen)));
    }

    if (!installed.run_command) {
        lines.push_back(problem("login entry",
                                "this user has no \"Corvane\" Run entry: the program does not "
                                "start at logon; start it once from the Start menu and it "
                                "writes the entry again"));
    } else if (!same_windows_path(command_program(*installed.run_command), program.path)) {
        lines.push_back(
            problem("login entry", "starts " + *installed.run_command + ", not " + program.path +
                                       ": start the installed program once and it writes the entry "
                                       "again"));
    } else {
        lines.push_back(ok("login entry", "starts " + *installed.run_command));
    }

    if (!installed.approval) {
        lines.push_back(
            ok("login entry switched on", "no start-up approval value: Windows starts the entry"));
    } else if (approval_switched_off(*installed.approval)) {
        const std::string when = approval_time(*installed.approval);
        lines.push_back(problem(
            "login entry switched on",
            "the user switched Corvane off in Task Manager's Startup apps (or Settings > Apps > "
            "Startup)" +
                (when.empty() ? std::string() : " on " + when) +
                ", so it does not start at logon; switch it on there, or start the program once "
                "(it switches itself on) (value " +
                hex_bytes(*installed.approval) + ")"));
    } else {
        lines.push_back(ok("login entry switched on",
                           "approved (value " + hex_bytes(*installed.approval) + ")"));
    }

    const LoaderFacts& loader = state.loader;
    if (!loader.present) {
        lines.push_back(problem("web view loader",
                                "no WebView2Loader.dll at " + loader.path +
                                    ": the contact card shows a message box instead of its page; "
                                    "install a package built with the loader"));
    } else if (!loader.load_error.empty()) {
        lines.push_back(problem("web view loader", loader.path + " " + loader.load_error));
    } else {
        lines.push_back(ok("web view loader",
                           loader.path +
                               " loads from the program's folder with library search restricted "
                               "to System32, and has CreateCoreWebView2EnvironmentWithOptions"));
    }
    return lines;
}

std::vector<CheckLine> running_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const InstanceFacts& instance = state.instance;
    if (!instance.running) {
        std::string why = "no instance runs in this session";
        // Closing the contact card, the program's only window, ends the program: the commonest
        // reason for an icon that has gone, and one the log's last line tells.
        const auto& log_lines = state.log.last_lines;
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
    if (!log.present) {
        lines.push_back(problem("log file", "there is no log at " + log.path +
                                                ": the program has not run for this user, or "
                                                "cannot write there"));
    } else {
        CheckLine line = ok("log file", log.path);
        auto failures = failure_lines(log.last_lines);
        line.evidence += ", last " + std::to_string(log.last_lines.size()) + " lines read, " +
                         std::to_string(failures.size()) + " failure lines";
        if (!log.last_lines.empty()) line.evidence += "; last line: " + log.last_lines.back();
        line.quoted = std::move(failures);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<CheckLine> tray_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const TrayFacts& tray = state.tray;
    if (!state.instance.running) {
        lines.push_back(not_checked("tray icon", "no instance runs"));
        lines.push_back(not_checked("icon place", "no instance runs"));
    } else if (!tray.tray_window_found) {
        lines.push_back(problem("tray icon", "the running instance has no tray window"));
        lines.push_back(not_checked("icon place", "there is no icon"));
    } else if (!tray.icon_found) {
        lines.push_back(problem("tray icon",
                                "the notification area does not hold the program's "
                                "icon: " +
                                    tray.icon_evidence));
        lines.push_back(not_checked("icon place", "there is no icon"));
    } else {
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
                    ": the user pins it with Settings > Personalization > Taskbar > Other system "
                    "tray icons, or drags it onto the taskbar"));
        }
    }

    const DisplayFacts& displays = state.displays;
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
        const bool taskbar_known = std::any_of(displays.monitors.begin(), displays.monitors.end(),
                                               [](const MonitorFacts& m) { return m.taskbar; });
        if (!taskbar_known) text += "; no taskbar found";
        lines.push_back(ok(
            "displays", std::to_string(displays.monitors.size()) +
                            (displays.monitors.size() == 1 ? " monitor: " : " monitors: ") + text));
    }
    return lines;
}

std::string policy_text(const PolicyValue& policy) {
    return policy.key + "\\" + policy.name + " = " + policy.value;
}

std::vector<CheckLine> browser_lines(const MachineState& state) {
    std::vector<CheckLine> lines;
    const BrowserFacts& browser = state.browser;
    if (!browser.chosen) {
        std::string tried;
        for (const std::string& candidate : browser.candidates) {
            tried += (tried.empty() ? "" : ", ") + candidate;
        }
        lines.push_back(problem("browser", "neither Edge nor Chrome at " + tried +
                                               ": portal pages open in the default browser, not "
                                               "in the app window"));
        lines.push_back(not_checked("browser policies", "there is no browser"));
    } else {
        lines.push_back(ok("browser", *browser.chosen + ", version " +
                                          (browser.version.empty()
                                               ? std::string("unknown (no version information)")
                                               : browser.version)));
        std::vector<std::string> harmful;
        std::vector<std::string> others;
        const bool portal_allowed =
            std::any_of(browser.policies.begin(), browser.policies.end(), [](const PolicyValue& p) {
                return p.name == "URLAllowlist" && url_filter_covers(p.value, PORTAL_URL);
            });
        for (const PolicyValue& policy : browser.policies) {
            const bool forces_folder = policy.name == "UserDataDir";
            const bool forces_sign_in =
                (policy.name == "BrowserSignin" && policy.value == "2") ||
                (policy.name == "ForceBrowserSignin" && policy.value == "1");
            const bool is_filter = policy.name == "URLBlocklist" || policy.name == "URLAllowlist";
            const bool about_portal = is_filter && url_filter_covers(policy.value, PORTAL_URL);
            // A filter for other sites has nothing to do with the app window.
            if (is_filter && !about_portal) continue;
            const bool blocks_portal =
                policy.name == "URLBlocklist" && about_portal && !portal_allowed;
            (forces_folder || forces_sign_in || blocks_portal ? harmful : others)
                .push_back(policy_text(policy));
        }
        if (!harmful.empty()) {
            std::string text;
            for (const std::string& policy : harmful) text += (text.empty() ? "" : "; ") + policy;
            text +=
                ": a forced user data folder puts the app window on the user's everyday profile; "
                "forced sign-in shows the sign-in screen before the ticket list; a blocked portal "
                "shows a blocked page in the app window";
            for (const std::string& policy : others) text += "; also " + policy;
            lines.push_back(problem("browser policies", text));
        } else if (others.empty()) {
            lines.push_back(ok("browser policies",
                               "none that changes the app window (user data folder, sign-in, "
                               "first run)"));
        } else {
            std::string text;
            for (const std::string& policy : others) text += (text.empty() ? "" : "; ") + policy;
            lines.push_back(ok("browser policies", text));
        }
    }

    const ProfileFacts& profile = state.profile;
    if (!profile.folder_present) {
        lines.push_back(ok("browser profile", profile.folder +
                                                  " is not there yet: the first \"Open "
                                                  "tickets\" makes it"));
    } else if (!profile.read_error.empty()) {
        lines.push_back(problem("browser profile", profile.folder +
                                                       ": its Preferences cannot be "
                                                       "read: " +
                                                       profile.read_error));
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
    if (!environment.unknown.empty()) {
        lines.push_back(not_checked("web view environment", environment.unknown));
    } else if (environment.created) {
        lines.push_back(ok("web view environment", environment.detail));
    } else {
        lines.push_back(problem("web view environment", environment.detail));
    }
    return lines;
}

}  // namespace

std::vector<CheckLine> judge_machine(const MachineState& state) {
    std::vector<CheckLine> lines = installation_lines(state);
    for (auto part :
         {running_lines(state), tray_lines(state), browser_lines(state), web_view_lines(state)}) {
        for (CheckLine& line : part) lines.push_back(std::move(line));
    }
    return lines;
}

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
    return std::string(command.substr(0, last + 1));
}

bool same_windows_path(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

bool approval_switched_off(const std::vector<std::uint8_t>& approval) {
    return !approval.empty() && (approval.front() & 1) != 0;
}

std::string approval_time(const std::vector<std::uint8_t>& approval) {
    if (approval.size() < 12) return {};
    std::uint64_t ticks = 0;
    for (int i = 11; i >= 4; --i) ticks = (ticks << 8) | approval[static_cast<std::size_t>(i)];
    if (ticks == 0) return {};
    // 100-nanosecond units since 1601-01-01; 11644473600 seconds lie between 1601 and 1970.
    const long long seconds = static_cast<long long>(ticks / 10'000'000) - 11'644'473'600LL;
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

std::vector<std::string> failure_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find("failed") != std::string::npos ||
            line.find("not found") != std::string::npos ||
            line.find("did not respond") != std::string::npos ||
            line.find("cannot") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::optional<PlacementReading> read_window_placement(std::string_view preferences) {
    const auto document = nlohmann::json::parse(preferences, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto browser = document.find("browser");
    if (browser == document.end() || !browser->is_object()) return std::nullopt;
    const auto placement = browser->find("app_window_placement");
    if (placement == browser->end() || !placement->is_object()) return std::nullopt;
    const auto number = [&](const char* name) -> std::optional<long long> {
        const auto member = placement->find(name);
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
    reading.own = *left == APP_WINDOW_LEFT && *top == APP_WINDOW_TOP &&
                  *right == APP_WINDOW_LEFT + APP_WINDOW_WIDTH &&
                  *bottom == APP_WINDOW_TOP + APP_WINDOW_HEIGHT;
    return reading;
}

bool rect_inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool url_filter_covers(std::string_view entry, std::string_view url) {
    const auto host_of = [](std::string_view text) {
        if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
            text.remove_prefix(scheme + 3);
        }
        const auto end = text.find_first_of("/:?#");
        std::string host(text.substr(0, end));
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return host;
    };
    std::string filter = host_of(entry);
    const std::string host = host_of(url);
    if (filter == "*") return true;
    if (filter.empty()) return false;
    if (filter.front() == '.') return host == filter.substr(1);
    return host == filter ||
           (host.size() > filter.size() &&
            host.compare(host.size() - filter.size(), filter.size(), filter) == 0 &&
            host[host.size() - filter.size() - 1] == '.');
}

std::string scale_text(unsigned dpi) {
    const unsigned percent = (dpi * 100 + 48) / 96;
    return std::to_string(percent) + " % (" + std::to_string(dpi) + " dpi)";
}

}  // namespace corvane::check
