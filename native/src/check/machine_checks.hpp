#pragma once

#include <cstdint>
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

// Windows paths compare without regard to ASCII case, and "/" stands for "\".
bool same_windows_path(std::string_view a, std::string_view b);

// The start-up approval value: the user switched the entry off (Task Manager, Settings) when the
// first byte is odd; the last eight bytes then hold the time it happened (a FILETIME).
bool approval_switched_off(const std::vector<std::uint8_t>& approval);
// "2026-12-17 09:05 UTC", or empty when the value holds no time.
std::string approval_time(const std::vector<std::uint8_t>& approval);

// The lines among `lines` that report a failure, as the program writes them.
std::vector<std::string> failure_lines(const std::vector<std::string>& lines);

// How the Preferences document's placement reads: "80, 60 to 680, 860" and whether it is the
// program's own. Nothing when the document holds no window placement.
struct PlacementReading {
    std::string placement;
    bool own = false;
};
std::optional<PlacementReading> read_window_placement(std::string_view preferences);

// Whether a browser URL filter entry ("*", "example.com", "https://portal.example.com/x") covers
// the address's host: the same host or one below it; an entry starting with "." only the same.
bool url_filter_covers(std::string_view entry, std::string_view url);

// Whether `inner` lies wholly within `outer` (an icon within the visible notification area).
bool rect_inside(const Rect& inner, const Rect& outer);

// "150 %" for 144 dots per inch.
std::string scale_text(unsigned dpi);

}  // namespace corvane::check
