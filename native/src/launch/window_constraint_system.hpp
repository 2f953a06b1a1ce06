#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// An opaque window handle (an HWND on Windows).
using WindowHandle = std::uintptr_t;

struct ProcessEntry {
    std::uint32_t id;
    std::uint32_t parent_id;
};

struct WindowRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// One top-level window as the system reports it. A query that failed leaves its field empty.
struct TopLevelWindow {
    WindowHandle handle;
    std::uint32_t process_id;
    bool visible;
    bool owned;
    std::optional<std::string> class_name;  // UTF-8, ill-formed wide characters replaced
    std::optional<WindowRect> rect;         // outer rectangle in screen coordinates
    // The window's own scale in dots per inch (96 is 100 %); 0 when it could not be read.
    std::uint32_t dpi = 0;
};

// What the window constraint needs from the window system. The results of the actions are
// deliberately not reported: a failed action is simply tried again in the next attempt.
class WindowConstraintOs {
  public:
    virtual ~WindowConstraintOs() = default;

    // All processes as (id, parent id), in snapshot order; empty when no snapshot can be taken.
    virtual std::vector<ProcessEntry> process_snapshot() = 0;
    // Every top-level window, in enumeration order.
    virtual std::vector<TopLevelWindow> top_level_windows() = 0;

    // Back from maximized or minimized to the normal state.
    virtual void restore(WindowHandle window) = 0;
    // Adds a sizing frame and minimize and maximize boxes (removing no style bit) and lets the new
    // frame take effect without moving, sizing or reordering the window.
    virtual void make_resizable(WindowHandle window) = 0;
    // Sets the outer size, keeping the position and the z-order; shows the window.
    virtual void resize(WindowHandle window, int width, int height) = 0;

    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace corvane
