#include "platform/win32/page_health.hpp"

#include <algorithm>

namespace corvane::shell::win32 {

PageAction page_unresponsive(PageHealth& health) {
    if (++health.unresponsive_reports < UNRESPONSIVE_REPORTS_BEFORE_RELOAD) return PageAction::wait;
    health.unresponsive_reports = 0;
    return PageAction::reload;
}

PageAction page_process_exited(PageHealth& health, std::uint64_t now_ms) {
    auto& exits = health.recent_exits;
    exits.erase(std::remove_if(exits.begin(), exits.end(),
                               [now_ms](std::uint64_t at) { return now_ms - at >= EXIT_RUN_MS; }),
                exits.end());
    exits.push_back(now_ms);
    // A new render process starts out responsive.
    health.unresponsive_reports = 0;
    return exits.size() > static_cast<std::size_t>(EXITS_TOLERATED) ? PageAction::give_up
                                                                    : PageAction::reload;
}

void page_loaded(PageHealth& health) {
    health = PageHealth{};
}

}  // namespace corvane::shell::win32
