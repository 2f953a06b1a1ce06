#pragma once

namespace corvane {

// The app window's fixed outer size and screen position in pixels. The command line, the
// Preferences placement and the window constraint all use these; the monitor is never consulted.
inline constexpr int APP_WINDOW_WIDTH = 600;
inline constexpr int APP_WINDOW_HEIGHT = 800;
inline constexpr int APP_WINDOW_LEFT = 80;
inline constexpr int APP_WINDOW_TOP = 60;

}  // namespace corvane
