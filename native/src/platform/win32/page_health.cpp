#include "platform/win32/page_health.hpp"

#include <algorithm>

namespace corvane::shell::win32 {

PageAction page_unresponsive(PageHealth& health, std::uint64_t now_ms) {
    const bool in_run = health.last_unresponsive != 0 && now_ms >= health.last_unresponsive &&
                        now_ms - health.last_unresponsive <= UNRESPONSIVE_BREAK_MS;
    if (!in_run) health.unresponsive_since = now_ms;
    health.last_unresponsive = now_ms;
    if (now_ms - health.unresponsive_since < UNRESPONSIVE_RELOAD_AFTER_MS) return PageAction::wait;
    // The reloaded page starts out answering.
    health.unresponsive_since = 0;
    health.last_unresponsive = 0;
    return PageAction::reload;
}

PageAction page_process_exited(PageHealth& health, std::uint64_t now_ms) {
    auto& exits = health.recent_exits;
    exits.erase(std::remove_if(exits.begin(), exits.end(),
                               [now_ms](std::uint64_t at) { return now_ms - at >= EXIT_RUN_MS; }),
                exits.end());
    exits.push_back(now_ms);
    // A new render process starts out responsive.
    health.unresponsive_since = 0;
    health.last_unresponsive = 0;
    return exits.size() > static_cast<std::size_t>(EXITS_TOLERATED) ? PageAction::give_up
                                                                    : PageAction::reload;
}

void page_loaded(PageHealth& health) {
    health = PageHealth{};
}

}  // namespace corvane::shell::win32
