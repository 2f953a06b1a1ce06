#pragma once

#include <cstddef>
#include <vector>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The images of the program's icon file (icons/icon.ico, compiled in) larger than 16 x 16 and at
// most `largest` pixels wide, smallest first, decoded to RGBA. The 16 x 16 image is the default
// window icon and comes from there. An image that cannot be decoded is left out.
std::vector<RgbaImage> larger_icon_images(std::uint32_t largest);

}  // namespace corvane::shell::gtk
