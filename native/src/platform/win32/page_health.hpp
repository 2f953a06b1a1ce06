#pragma once

// What the card does when the runtime reports its page's process in trouble. The runtime repeats
// "unresponsive" every few seconds while a page does not answer, which a merely busy machine also
// causes: those reports alone never give the card up, and only a page that has been reported
// unresponsive without a break for UNRESPONSIVE_RELOAD_AFTER_MS is reloaded. The count is kept by
// the clock, not by reports, whatever the runtime's period; a gap between reports longer than a
// few periods means the page answered meanwhile, and the count starts again. A render process that
// ended is reloaded at once; only a quick run of such exits means the page cannot be kept alive. A
// page that loads successfully starts both counts again.

#include <cstdint>
#include <vector>

namespace corvane::shell::win32 {

// How long a page is reported unresponsive without a break before it is reloaded.
inline constexpr std::uint64_t UNRESPONSIVE_RELOAD_AFTER_MS = 45'000;
// A longer silence between two reports is a break: the page answered in between.
inline constexpr std::uint64_t UNRESPONSIVE_BREAK_MS = 30'000;
// More render process exits than this within EXIT_RUN_MS lose the card.
inline constexpr int EXITS_TOLERATED = 3;
inline constexpr std::uint64_t EXIT_RUN_MS = 60'000;

enum class PageAction { wait, reload, give_up };

struct PageHealth {
    // When the present run of unresponsive reports began and when its last report came; both 0
    // while the page answers.
    std::uint64_t unresponsive_since = 0;
    std::uint64_t last_unresponsive = 0;
    std::vector<std::uint64_t> recent_exits;  // when the render process ended, in milliseconds
};

PageAction page_unresponsive(PageHealth& health, std::uint64_t now_ms);
PageAction page_process_exited(PageHealth& health, std::uint64_t now_ms);
void page_loaded(PageHealth& health);

}  // namespace corvane::shell::win32
