/*
 * Produces the image the notification area shows, at the scale of the monitor holding the taskbar.
 * notification_area_dpi finds that monitor and asks for its effective DPI, and tray_icon_size
 * turns the DPI into a side length. make_tray_image uses the size: at 16 pixels or less it builds
 * the icon from the caller's default image. At larger sizes it reads the program icon's group
 * directory from the executable, picks the best square 32-bit image, converts it to RGBA and
 * area-averages it down when it is not the exact size. Any failure on the resource path falls back
 * to the default image.
 */
#include "platform/win32/tray_image.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/win32/icon_image.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

constexpr UINT DEFAULT_DPI = 96;
constexpr int SMALL_ICON_SIZE = 16;

// Gives a null function pointer when the module is null or lacks the export. The cast through a
// plain function pointer turns FARPROC into the wanted signature.
template <class Function>
Function find_function(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    const FARPROC found = GetProcAddress(module, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

UINT monitor_dpi(HMONITOR monitor) {
    // shcore.dll exists from Windows 8.1 on; looked up at run time so older systems still start.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Both lookups are static, so the library is loaded and searched once per process. A failed
    // load leaves get_dpi null for every later call.
    static const HMODULE shcore = load_system_library(L"shcore.dll");
    static const auto get_dpi = find_function<GetDpiForMonitorFunction>(shcore, "GetDpiForMonitor");
    constexpr int MDT_EFFECTIVE_DPI = 0;
    UINT x = 0;
    UINT y = 0;
    // A missing function, a failing call or a zero vertical DPI falls through to the screen's
    // logical DPI. If even that cannot be read, the result is 96.
    if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && y > 0) {
        return y;
    }
    const HDC screen = GetDC(nullptr);
    const int logical = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return logical > 0 ? static_cast<UINT>(logical) : DEFAULT_DPI;
}

// The icon group's directory as the resource compiler stores it.
#pragma pack(push, 2)
struct GroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// Packing to 2 keeps each entry at 14 bytes, the stored layout, so the memcpy reads below line up
// with the resource data.
struct GroupEntry {
    BYTE width;  // 0: 256
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    // Names the RT_ICON resource that holds this image's bits.
    WORD id;
};
#pragma pack(pop)

// Gives an empty span when the resource is absent or cannot be loaded or locked. Resource memory
// stays mapped with the module, so nothing is released.
std::span<const std::byte> resource_bytes(HMODULE module, const wchar_t* name,
                                          const wchar_t* type) {
    const HRSRC found = FindResourceW(module, name, type);
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    return {static_cast<const std::byte*>(data), SizeofResource(module, found)};
}

// The group's image to draw `size` from: the exact size, else the smallest larger one (scaling
// down keeps the artwork sharp; scaling up blurs it), else the largest there is.
std::optional<GroupEntry> choose_image(std::span<const std::byte> group, int size) {
    // A directory too short for its header, or for the entry count it declares, gives nothing
    // instead of being read past its end.
    if (group.size() < sizeof(GroupHeader)) return std::nullopt;
    GroupHeader header{};
    std::memcpy(&header, group.data(), sizeof(header));
    if (group.size() < sizeof(GroupHeader) + std::size_t{header.count} * sizeof(GroupEntry)) {
        return std::nullopt;
    }
    // Fitting images rank by how much larger they are, the others after them by how much smaller.
    const auto rank = [size](const GroupEntry& entry) {
        const int side = entry.width == 0 ? 256 : entry.width;
        // For size 24 with images of 16, 32 and 48, the ranks are 1008, 8 and 24, so 32 is chosen.
        return side >= size ? side - size : 1000 + (size - side);
    };
    std::optional<GroupEntry> best;
    for (WORD i = 0; i < header.count; ++i) {
        GroupEntry entry{};
        std::memcpy(&entry, group.data() + sizeof(GroupHeader) + i * sizeof(GroupEntry),
                    sizeof(entry));
        // Only square 32-bit images are kept, because icon_rgba reads side × side pixels with
        // alpha. A group with none of them gives nothing.
        if (entry.width != entry.height || entry.bit_count != 32) continue;
        // The strict comparison keeps the earlier entry on a tie.
        if (!best || rank(entry) < rank(*best)) best = entry;
    }
    return best;
}

// The image of an icon at its own size, as RGBA rows from the top.
Result<RgbaImage> icon_rgba(HICON icon, int side) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return Error{"icon image failed: " + last_error_text()};
    // GetIconInfo hands back new bitmaps. Wrapping them deletes both on every return path.
    const UniqueBitmap color(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = side;
    // A negative height asks GetDIBits for rows from the top.
    header.biHeight = -side;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    RgbaImage image{static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side),
                    std::vector<std::uint8_t>(std::size_t(side) * side * 4)};
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, color.get(), 0, static_cast<UINT>(side), image.pixels.data(),
                               reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != side) return Error{"icon image failed: " + last_error_text()};
    // GetDIBits delivers BGRA, so swapping bytes 0 and 2 gives RGBA.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        std::swap(image.pixels[i], image.pixels[i + 2]);
    }
    return image;
}

// Area average, weighted by alpha so that transparent pixels lend no colour to the edges.
RgbaImage scale_down(const RgbaImage& source, int size) {
    const int from = static_cast<int>(source.width);
    RgbaImage out{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size),
                  std::vector<std::uint8_t>(std::size_t(size) * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint64_t colour[3] = {};
            std::uint64_t alpha = 0;
            std::uint64_t count = 0;
            // Each output row covers source rows y*from/size up to (y+1)*from/size, and always at
            // least one row. From 32 to 24, output row 1 covers source row 1 only, and output row
            // 2 covers rows 2 and 3.
            for (int sy = y * from / size;
                 sy < std::max((y + 1) * from / size, y * from / size + 1); ++sy) {
                for (int sx = x * from / size;
                     sx < std::max((x + 1) * from / size, x * from / size + 1); ++sx) {
                    const std::uint8_t* pixel =
                        &source.pixels[(std::size_t(sy) * from + std::size_t(sx)) * 4];
                    for (int c = 0; c < 3; ++c) colour[c] += std::uint64_t{pixel[c]} * pixel[3];
                    alpha += pixel[3];
                    ++count;
                }
            }
            std::uint8_t* pixel = &out.pixels[(std::size_t(y) * size + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                // Dividing by the summed alpha, with half added for rounding, gives straight
                // colour. A fully transparent block becomes black.
                pixel[c] =
                    static_cast<std::uint8_t>(alpha > 0 ? (colour[c] + alpha / 2) / alpha : 0);
            }
            // Alpha is the plain mean of the block; count is at least 1 because each loop runs
            // once or more.
            pixel[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
        }
    }
    return out;
}

// The program icon's image of `size` pixels, from its own resources.
Result<UniqueIcon> load_program_icon(int size) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const auto group = resource_bytes(module, MAKEINTRESOURCEW(PROGRAM_ICON_RESOURCE),
                                      MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    const auto chosen = choose_image(group, size);
    if (!chosen) return Error{"the program icon has no image for the notification area"};
    // The chosen entry's id names the RT_ICON (type 3) resource holding the image's bits.
    const auto bits = resource_bytes(module, MAKEINTRESOURCEW(chosen->id), MAKEINTRESOURCEW(3));
    const int side = chosen->width == 0 ? 256 : chosen->width;
    if (bits.empty()) return Error{"the program icon has no image for the notification area"};
    // The icon is created at the entry's own size, so the system does no scaling here.
    UniqueIcon icon(CreateIconFromResourceEx(
        reinterpret_cast<BYTE*>(const_cast<std::byte*>(bits.data())),
        static_cast<DWORD>(bits.size()), TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR));
    if (!icon) return Error{"program icon failed: " + last_error_text()};
    auto image = icon_rgba(icon.get(), side);
    if (!image) return Error{image.error()};
    // An exact size converts directly; otherwise scale_down averages the chosen image to the
    // wanted size.
    if (side == size) return make_icon(image.value());
    return make_icon(scale_down(image.value(), size));
}

}  // namespace

UINT notification_area_dpi() {
    // Without a taskbar window, the monitor at the origin, or else the primary monitor, stands in.
    const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    const HMONITOR monitor = taskbar != nullptr
                                 ? MonitorFromWindow(taskbar, MONITOR_DEFAULTTOPRIMARY)
                                 : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return monitor_dpi(monitor);
}

int tray_icon_size(UINT dpi) {
    // MulDiv rounds, so 120 DPI gives 20 pixels and 144 DPI gives 24.
    return MulDiv(SMALL_ICON_SIZE, static_cast<int>(dpi), static_cast<int>(DEFAULT_DPI));
}

Result<UniqueIcon> make_tray_image(const RgbaImage& default_image, UINT dpi) {
    const int size = tray_icon_size(dpi);
    // At 96 DPI or below the default image is used directly. A failed load at larger sizes also
    // falls back to it, and its error is dropped.
    if (size > SMALL_ICON_SIZE) {
        if (auto loaded = load_program_icon(size)) return loaded;
    }
    return make_icon(default_image);
}

}  // namespace corvane::shell::win32
