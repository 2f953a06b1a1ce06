#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "launch/window_constraint_system.hpp"

namespace corvane {

inline constexpr int CONSTRAINT_ATTEMPTS = 10;
inline constexpr std::chrono::milliseconds CONSTRAINT_INTERVAL{250};
// A window fits when width and height are each within this many pixels of the app window's.
// Both sizes are logical pixels: in a window's own scale they grow with its DPI.
inline constexpr int CONSTRAINT_TOLERANCE = 16;
// The scale at which a logical pixel is one physical pixel.
inline constexpr std::uint32_t BASE_DPI = 96;
inline constexpr std::string_view APP_WINDOW_CLASS_PREFIX = "Chrome_WidgetWin";

struct FoundWindow {
    WindowHandle handle;
    std::int32_t width;   // physical pixels
    std::int32_t height;  // physical pixels
    std::uint32_t dpi;    // the window's scale; BASE_DPI when it could not be read
};

// `logical` pixels in physical pixels at `dpi`, rounded to the nearest.
std::int32_t scale_to_dpi(int logical, std::uint32_t dpi);

// The root and every process descending from it among `processes`.
std::unordered_set<std::uint32_t> collect_process_tree(std::uint32_t root,
                                                       const std::vector<ProcessEntry>& processes);

// The visible, unowned windows of `process_set` whose class begins with the browser's window class
// prefix and whose rectangle could be read, in enumeration order.
std::vector<FoundWindow> find_app_windows(const std::unordered_set<std::uint32_t>& process_set,
                                          const std::vector<TopLevelWindow>& windows);

// Whether the window is the app window's size, within the tolerance, both taken in the window's own
// scale: the browser sizes its window in logical pixels, so at 150 % a correct window is 900 x
// 1200.
bool window_fits(const FoundWindow& window);

// Up to ten looks, 250 ms apart, at the windows of the browser started as `root`: off-size windows
// are restored and resized to the app window's size in their own scale; once all found windows fit,
// their style is applied once more on the next look that finds them and the watch ends. All state
// is local, so several watches may run at once.
void constrain_app_window(WindowConstraintOs& os, std::uint32_t root);

}  // namespace corvane
