#include "platform/win32/icon_image.hpp"

#include <cstring>

#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {

Result<UniqueIcon> make_icon(const RgbaImage& image) {
    const std::size_t pixel_count = std::size_t{image.width} * image.height;
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024 ||
        image.pixels.size() != pixel_count * 4) {
        return Error{"the icon image is not a valid RGBA image"};
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom, as the image
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    UniqueBitmap color(CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!color || bits == nullptr) return Error{"icon bitmap failed: " + last_error_text()};
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < pixel_count; ++i) {
        out[i * 4 + 0] = image.pixels[i * 4 + 2];
        out[i * 4 + 1] = image.pixels[i * 4 + 1];
        out[i * 4 + 2] = image.pixels[i * 4 + 0];
        out[i * 4 + 3] = image.pixels[i * 4 + 3];
    }
    GdiFlush();

    // With a 32-bit colour bitmap the alpha channel decides; the mask only has to exist.
    UniqueBitmap mask(
        CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
    if (!mask) return Error{"icon mask failed: " + last_error_text()};

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color.get();
    info.hbmMask = mask.get();
    UniqueIcon icon(CreateIconIndirect(&info));
    if (!icon) return Error{"icon failed: " + last_error_text()};
    return icon;
}

}  // namespace corvane::shell::win32
