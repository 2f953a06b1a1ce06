#pragma once

#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// An icon with the image's own alpha channel, for the tray and windows.
Result<UniqueIcon> make_icon(const RgbaImage& image);

}  // namespace corvane::shell::win32
