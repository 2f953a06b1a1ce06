#include "launch/window_constraint.hpp"

#include <cstdlib>

#include "launch/app_window.hpp"

namespace corvane {

std::unordered_set<std::uint32_t> collect_process_tree(std::uint32_t root,
                                                       const std::vector<ProcessEntry>& processes) {
    std::unordered_set<std::uint32_t> set{root};
    // Passes in snapshot order until nothing new turns up: a child may be listed before its
    // parent, so one pass is not enough.
    bool added = true;
    while (added) {
        added = false;
        for (const auto& entry : processes) {
            if (set.contains(entry.parent_id) && set.insert(entry.id).second) added = true;
        }
    }
    return set;
}

std::vector<FoundWindow> find_app_windows(const std::unordered_set<std::uint32_t>& process_set,
                                          const std::vector<TopLevelWindow>& windows) {
    std::vector<FoundWindow> found;
    for (const auto& window : windows) {
        if (!process_set.contains(window.process_id)) continue;
        if (!window.visible || window.owned) continue;
        if (!window.class_name || !window.class_name->starts_with(APP_WINDOW_CLASS_PREFIX)) {
            continue;
        }
        if (!window.rect) continue;
        const WindowRect& r = *window.rect;
        found.push_back({window.handle,
                         static_cast<std::int32_t>(static_cast<std::int64_t>(r.right) - r.left),
                         static_cast<std::int32_t>(static_cast<std::int64_t>(r.bottom) - r.top),
                         window.dpi == 0 ? BASE_DPI : window.dpi});
    }
    return found;
}

std::int32_t scale_to_dpi(int logical, std::uint32_t dpi) {
    const std::int64_t scaled = static_cast<std::int64_t>(logical) * dpi;
    return static_cast<std::int32_t>((scaled + BASE_DPI / 2) / BASE_DPI);
}

bool window_fits(const FoundWindow& window) {
    const long long tolerance = scale_to_dpi(CONSTRAINT_TOLERANCE, window.dpi);
    return std::llabs(static_cast<long long>(window.width) -
                      scale_to_dpi(APP_WINDOW_WIDTH, window.dpi)) <= tolerance &&
           std::llabs(static_cast<long long>(window.height) -
                      scale_to_dpi(APP_WINDOW_HEIGHT, window.dpi)) <= tolerance;
}

void constrain_app_window(WindowConstraintOs& os, std::uint32_t root) {
    bool settled = false;
    for (int attempt = 0; attempt < CONSTRAINT_ATTEMPTS; ++attempt) {
        os.sleep(CONSTRAINT_INTERVAL);
        const auto found = find_app_windows(collect_process_tree(root, os.process_snapshot()),
                                            os.top_level_windows());
        if (found.empty()) continue;
        if (settled) {
            // The browser may have reset the frame while it settled; after this the user owns the
            // window, including any size they give it.
            for (const auto& window : found) os.make_resizable(window.handle);
            return;
        }
        bool all_fit = true;
        for (const auto& window : found) all_fit = all_fit && window_fits(window);
        if (all_fit) {
            for (const auto& window : found) os.make_resizable(window.handle);
            settled = true;
            continue;
        }
        for (const auto& window : found) {
            os.restore(window.handle);
            os.make_resizable(window.handle);
            os.resize(window.handle, scale_to_dpi(APP_WINDOW_WIDTH, window.dpi),
                      scale_to_dpi(APP_WINDOW_HEIGHT, window.dpi));
            os.make_resizable(window.handle);
        }
    }
}

}  // namespace corvane
