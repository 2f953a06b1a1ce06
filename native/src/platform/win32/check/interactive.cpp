#include "platform/win32/check/interactive.hpp"

namespace corvane::check::win32 {

std::vector<CheckLine> run_interactive_checks(const MachineState&) {
    return {};
}

}  // namespace corvane::check::win32
