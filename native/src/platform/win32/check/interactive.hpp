#pragma once

#include <vector>

#include "check/check_report.hpp"
#include "check/machine_state.hpp"

namespace corvane::check::win32 {

// The checks a technician watches: the icon hovered, clicked once, twice and given Enter, and the
// contact card opened from the menu; each counts and measures the windows that appear, and closes
// what it opened.
std::vector<CheckLine> run_interactive_checks(const MachineState& state);

}  // namespace corvane::check::win32
