#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_report.hpp"
#include "check/machine_state.hpp"

namespace corvane::check {

// Every check of one machine, judged from what the probes found, in the report's order:
// installation, the running instance, the notification area, the browser, the card's web view.
// A fault is a problem on its own line only: a line that depends on another check's fact (the
// hand-over window on a running instance, say) says "not checked" when that fact is missing.
std::vector<CheckLine> judge_machine(const MachineState& state);

// The program a login entry's command starts: the quoted path, or the command up to its end
// (trailing blanks dropped) when it is not quoted.
std::string command_program(std::string_view command);

// The file a command line starts, found as Windows finds it: the quoted path; or, unquoted, the
// text up to each blank in turn (".exe" added where the name has no extension) until `is_file`
// says one exists. Empty when none does.
std::string started_program(std::string_view command,
                            const std::function<bool(const std::string&)>& is_file);

// Whether the command's program path is unquoted and holds a blank: Windows then tries
// "C:\Program.exe" and the like first, which anyone who can write there can plant.
bool unquoted_with_blanks(std::string_view command);

// Windows paths compare without regard to ASCII case, and "/" stands for "\".
bool same_windows_path(std::string_view a, std::string_view b);

// The start-up approval value: the user switched the entry off (Task Manager, Settings) when the
// first byte is odd; the last eight bytes then hold the time it happened (a FILETIME).
bool approval_switched_off(const std::vector<std::uint8_t>& approval);
// "2026-12-17 09:05 UTC", or empty when the value holds no time.
std::string approval_time(const std::vector<std::uint8_t>& approval);

// The lines the interactive check writes into the program's log around its own clicks, so that
// the failures those clicks cause are not taken for the user's.
inline constexpr std::string_view INTERACTIVE_START_LINE =
    "the technician's check starts clicking the icon (lines up to its end are its own)";
inline constexpr std::string_view INTERACTIVE_END_LINE =
    "the technician's check has ended its clicks";

// The lines among `lines` that report a failure, in the words the program writes them (in any
// case); lines between the interactive check's start and end lines are left out.
std::vector<std::string> failure_lines(const std::vector<std::string>& lines);

// How the Preferences document's placement reads: "80, 60 to 680, 860" and whether it is the
// program's own. Nothing when the document holds no window placement.
struct PlacementReading {
    std::string placement;
    bool own = false;
};
std::optional<PlacementReading> read_window_placement(std::string_view preferences);

// Whether a browser URL filter entry matches the address, in the format Chromium-based browsers
// document for URLBlocklist and URLAllowlist: [scheme://][.]host[:port][/path][?query]; the host
// "*" matches every host, a host matches itself and the hosts below it unless it starts with ".",
// the path is a prefix, and an entry with a query matches only addresses with one.
bool url_filter_matches(std::string_view entry, std::string_view url);

// Which entry of the two lists decides the address, as the browser picks it: the match with the
// longest host, then the longest path; an allow entry wins a tie. Nothing when none matches (the
// address is allowed).
struct FilterDecision {
    bool blocked = false;
    std::string entry;
};
std::optional<FilterDecision> decide_url(const std::vector<std::string>& blocklist,
                                         const std::vector<std::string>& allowlist,
                                         std::string_view url);

// Whether `inner` lies wholly within `outer` (an icon within the visible notification area).
bool rect_inside(const Rect& inner, const Rect& outer);

// "150 %" for 144 dots per inch.
std::string scale_text(unsigned dpi);

}  // namespace corvane::check
