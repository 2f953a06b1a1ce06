#pragma once

// What the card does when the runtime reports its page's process in trouble. The runtime repeats
// "unresponsive" about every 15 seconds while a page does not answer, which a merely busy machine
// also causes: those reports alone never give the card up, and only a page that has stayed
// unresponsive for several reports in a row is reloaded. A render process that ended is reloaded
// at once; only a quick run of such exits means the page cannot be kept alive. A page that loads
// successfully starts the counts again.

#include <cstdint>
#include <vector>

namespace corvane::shell::win32 {

// Consecutive unresponsive reports (about 45 seconds) before the page is reloaded.
inline constexpr int UNRESPONSIVE_REPORTS_BEFORE_RELOAD = 3;
// More render process exits than this within EXIT_RUN_MS lose the card.
inline constexpr int EXITS_TOLERATED = 3;
inline constexpr std::uint64_t EXIT_RUN_MS = 60'000;

enum class PageAction { wait, reload, give_up };

struct PageHealth {
    int unresponsive_reports = 0;
    std::vector<std::uint64_t> recent_exits;  // when the render process ended, in milliseconds
};

PageAction page_unresponsive(PageHealth& health);
PageAction page_process_exited(PageHealth& health, std::uint64_t now_ms);
void page_loaded(PageHealth& health);

}  // namespace corvane::shell::win32
