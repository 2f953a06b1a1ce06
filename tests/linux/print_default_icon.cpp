// Prints the program's built-in 16 x 16 icon as "<width> <height> <hex of the RGBA bytes>", for
// the Linux tests that compare it with the tray item's pixmap.
#include <cstdio>

#include "tray/default_icon.hpp"

int main() {
    const auto& icon = corvane::default_window_icon();
    std::printf("%u %u ", icon.width, icon.height);
    for (const auto byte : icon.pixels) std::printf("%02x", byte);
    std::printf("\n");
    return 0;
}
