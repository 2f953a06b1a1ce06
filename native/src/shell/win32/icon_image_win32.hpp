#pragma once

#include "../../lib/unique_handle_win32.hpp"
#include "../shell.hpp"

namespace corvane::shell::win32 {

// An icon with the image's own alpha channel, for the tray and windows.
Result<UniqueIcon> make_icon(const RgbaImage& image);

}  // namespace corvane::shell::win32
