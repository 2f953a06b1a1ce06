/*
 * Reads the compiled-in ICO file's header and directory, and picks the images wider than 16 and at
 * most `largest` pixels wide. Each picked image must be stored as PNG, and gdk-pixbuf decodes it.
 * Images come back as tightly packed 8-bit RGBA rows, sorted by width.
 */
#include "platform/linux/icon_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/linux/glib_handles.hpp"

// The icon file's bytes, generated at build time.
extern const unsigned char CORVANE_ICON_FILE[];
extern const unsigned long CORVANE_ICON_FILE_SIZE;

namespace corvane::shell::gtk {
namespace {

// Little-endian, `count` bytes: the loop starts at the highest byte and shifts it up. For example,
// {0x20, 0x01} with count 2 gives 0x0120 = 288.
std::uint32_t read_le(const unsigned char* at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// The images of our icon file are PNG streams. Naming the format spares the loader from guessing
// it, which needs the system's MIME database.
std::optional<RgbaImage> decode_png(const unsigned char* bytes, std::size_t size) {
    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < sizeof SIGNATURE || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), bytes)) {
        return std::nullopt;
    }
    const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), bytes, size, nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return std::nullopt;
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    // The copy below assumes one byte per channel, so other sample depths are rejected.
    if (decoded == nullptr || gdk_pixbuf_get_bits_per_sample(decoded) != 8) return std::nullopt;
    // Adds an alpha channel to RGB images, so every row holds 4 bytes per pixel; FALSE means no
    // colour is made transparent.
    const GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!rgba) return std::nullopt;
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    // The rowstride can be larger than width * 4, so rows are copied one at a time and the padding
    // is left out.
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const guint8* line = pixels + row * stride;
        image.pixels.insert(image.pixels.end(), line, line + image.width * 4);
    }
    return image;
}

}  // namespace

std::vector<RgbaImage> larger_icon_images(std::uint32_t largest) {
    const unsigned char* file = CORVANE_ICON_FILE;
    const std::size_t size = CORVANE_ICON_FILE_SIZE;
    std::vector<RgbaImage> images;
    // The ICO header is reserved (must be 0), type (1 for icons) and image count, 2 bytes each.
    if (size < 6 || read_le(file, 2) != 0 || read_le(file + 2, 2) != 1) return images;
    const std::uint32_t count = read_le(file + 4, 2);
    // Stops at the first directory entry that would not lie wholly inside the file, whatever the
    // header's count says.
    for (std::uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
        const unsigned char* entry = file + 6 + 16 * i;
        // An ICO width byte of 0 means 256.
        const std::uint32_t width = entry[0] == 0 ? 256 : entry[0];
        const std::uint32_t length = read_le(entry + 8, 4);
        const std::uint32_t offset = read_le(entry + 12, 4);
        // The bound is written as length > size - offset, so offset + length cannot overflow. For
        // example, with largest 64 and entries 16, 32, 48 and 256, only 32 and 48 pass.
        if (width <= 16 || width > largest || offset > size || length > size - offset) continue;
        // A PNG whose real width differs from its directory entry is dropped.
        if (auto image = decode_png(file + offset, length); image && image->width == width) {
            images.push_back(std::move(*image));
        }
    }
    std::sort(images.begin(), images.end(),
              [](const RgbaImage& a, const RgbaImage& b) { return a.width < b.width; });
    return images;
}

}  // namespace corvane::shell::gtk
