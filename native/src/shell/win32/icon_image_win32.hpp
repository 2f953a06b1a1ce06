#pragma once

#include "../shell.hpp"
#include "unique_handle_win32.hpp"

namespace corvane::shell::win32 {

// An icon with the image's own alpha channel, for the tray and windows.
Result<UniqueIcon> make_icon(const RgbaImage& image);

}  // namespace corvane::shell::win32
