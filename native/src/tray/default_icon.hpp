#pragma once

#include "shell/shell.hpp"

namespace corvane {

// The 16 x 16 RGBA image of the program icon: the tray icon and the default window icon.
const shell::RgbaImage& default_window_icon();

}  // namespace corvane
