#include "default_icon.hpp"

namespace corvane {

// Drawn in code until the icon artwork exists; then generated from icons/icon.ico.
const shell::RgbaImage& default_window_icon() {
    static const shell::RgbaImage image = [] {
        shell::RgbaImage made{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
        for (std::size_t i = 0; i < 16 * 16; ++i) {
            made.pixels[i * 4 + 0] = 0x1f;
            made.pixels[i * 4 + 1] = 0x6f;
            made.pixels[i * 4 + 2] = 0xd0;
            made.pixels[i * 4 + 3] = 0xff;
        }
        return made;
    }();
    return image;
}

}  // namespace corvane
