#pragma once

#include "platform/win32/win32_api.hpp"

#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// The program's icon group in its resources (program.rc): 16, 32, 48 … 256 pixels.
inline constexpr WORD PROGRAM_ICON_RESOURCE = 32512;

// The scale the notification area draws at: that of the monitor holding the taskbar. A process
// that is not per-monitor aware is told 96 here, and the system stretches its icon anyway.
UINT notification_area_dpi();

// The side of a notification icon at `dpi`: 16 pixels at 96 DPI, grown with the scale.
int tray_icon_size(UINT dpi);

// What the notification area is given at `dpi`: `default_image` (the 16 × 16 image) at 100 %; at
// larger scales the program icon's own image of that size, scaled down from the next larger one
// where the icon has no exact size, as the system's own loading of notification icons does, so
// that the shell never stretches a small image up. Falls back to `default_image` when the
// resource cannot be loaded.
Result<UniqueIcon> make_tray_image(const RgbaImage& default_image, UINT dpi);

}  // namespace corvane::shell::win32
