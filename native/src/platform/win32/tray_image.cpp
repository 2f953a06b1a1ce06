#include "platform/win32/tray_image.hpp"

#include <commctrl.h>

#include "platform/win32/icon_image.hpp"
#include "platform/win32/library_loading.hpp"

namespace corvane::shell::win32 {
namespace {

constexpr UINT DEFAULT_DPI = 96;
constexpr int SMALL_ICON_SIZE = 16;

template <class Function>
Function find_function(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    const FARPROC found = GetProcAddress(module, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

UINT monitor_dpi(HMONITOR monitor) {
    // shcore.dll exists from Windows 8.1 on; looked up at run time so older systems still start.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const HMODULE shcore = load_system_library(L"shcore.dll");
    static const auto get_dpi = find_function<GetDpiForMonitorFunction>(shcore, "GetDpiForMonitor");
    constexpr int MDT_EFFECTIVE_DPI = 0;
    UINT x = 0;
    UINT y = 0;
    if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && y > 0) {
        return y;
    }
    const HDC screen = GetDC(nullptr);
    const int logical = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return logical > 0 ? static_cast<UINT>(logical) : DEFAULT_DPI;
}

// LoadIconWithScaleDown is what the system's notification icons use (LoadIconMetric): it takes
// the next larger image and scales it down. It lives in version 6 of the common controls, which
// the program's manifest selects; without it the nearest image is stretched to the size.
Result<UniqueIcon> load_program_icon(int size) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const auto* name = MAKEINTRESOURCEW(PROGRAM_ICON_RESOURCE);
    using ScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    static const HMODULE controls = load_system_library(L"comctl32.dll");
    static const auto scale_down =
        find_function<ScaleDownFunction>(controls, "LoadIconWithScaleDown");
    HICON icon = nullptr;
    if (scale_down != nullptr && SUCCEEDED(scale_down(module, name, size, size, &icon)) &&
        icon != nullptr) {
        return UniqueIcon(icon);
    }
    icon = static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon == nullptr) return Error{"the program icon has no image for the notification area"};
    return UniqueIcon(icon);
}

}  // namespace

UINT notification_area_dpi() {
    const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    const HMONITOR monitor = taskbar != nullptr
                                 ? MonitorFromWindow(taskbar, MONITOR_DEFAULTTOPRIMARY)
                                 : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return monitor_dpi(monitor);
}

int tray_icon_size(UINT dpi) {
    return MulDiv(SMALL_ICON_SIZE, static_cast<int>(dpi), static_cast<int>(DEFAULT_DPI));
}

Result<UniqueIcon> make_tray_image(const RgbaImage& default_image, UINT dpi) {
    const int size = tray_icon_size(dpi);
    if (size > SMALL_ICON_SIZE) {
        if (auto loaded = load_program_icon(size)) return loaded;
    }
    return make_icon(default_image);
}

}  // namespace corvane::shell::win32
