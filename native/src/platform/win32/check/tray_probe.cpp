#include "platform/win32/win32_api.hpp"

#include <shellapi.h>

#include <cstdio>

#include "check/machine_checks.hpp"
#include "platform/win32/check/probes.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

using shell::win32::TRAY_ICON_NUMBER;
using shell::win32::TRAY_WINDOW_CLASS;

struct WindowSearch {
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK find_tray_window(HWND window, LPARAM context) noexcept {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    wchar_t class_name[64];
    if (GetClassNameW(window, class_name, 64) == 0 ||
        std::wstring_view(class_name) != TRAY_WINDOW_CLASS) {
        return TRUE;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (search->process != 0 && process != search->process) return TRUE;
    search->found = window;
    return FALSE;
}

Rect as_rect(const RECT& r) {
    return Rect{r.left, r.top, r.right, r.bottom};
}

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

struct MonitorList {
    std::vector<MonitorFacts> monitors;
    HMONITOR taskbar = nullptr;
    using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    DpiForMonitor dpi_for_monitor = nullptr;
};

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM context) noexcept {
    auto* list = reinterpret_cast<MonitorList*>(context);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    MonitorFacts facts;
    facts.bounds = as_rect(info.rcMonitor);
    facts.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    facts.taskbar = monitor == list->taskbar;
    UINT x = 0;
    UINT y = 0;
    constexpr int EFFECTIVE_DPI = 0;
    if (list->dpi_for_monitor != nullptr &&
        SUCCEEDED(list->dpi_for_monitor(monitor, EFFECTIVE_DPI, &x, &y)) && x > 0) {
        facts.dpi = x;
    } else {
        const HDC screen = GetDC(nullptr);
        facts.dpi = static_cast<unsigned>(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    try {
        list->monitors.push_back(facts);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

}  // namespace

TrayFacts probe_tray(const InstanceFacts& instance, HWND handover_window) {
    TrayFacts facts;
    if (!instance.running) return facts;
    WindowSearch search;
    if (handover_window != nullptr) GetWindowThreadProcessId(handover_window, &search.process);
    EnumWindows(&find_tray_window, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return facts;
    facts.tray_window_found = true;
    const std::string identity = "window " + hex(reinterpret_cast<std::uintptr_t>(search.found)) +
                                 " (" + to_utf8(TRAY_WINDOW_CLASS) + "), icon " +
                                 std::to_string(TRAY_ICON_NUMBER);

    using GetRect = HRESULT(WINAPI*)(const NOTIFYICONIDENTIFIER*, RECT*);
    const HMODULE shell = GetModuleHandleW(L"shell32.dll");
    const auto get_rect = shell == nullptr ? nullptr
                                           : reinterpret_cast<GetRect>(reinterpret_cast<void*>(
                                                 GetProcAddress(shell, "Shell_NotifyIconGetRect")));
    HRESULT rect_result = E_NOTIMPL;
    RECT rect{};
    if (get_rect != nullptr) {
        NOTIFYICONIDENTIFIER identifier{};
        identifier.cbSize = sizeof(identifier);
        identifier.hWnd = search.found;
        identifier.uID = TRAY_ICON_NUMBER;
        rect_result = get_rect(&identifier, &rect);
    }
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(rect_result));
    if (SUCCEEDED(rect_result)) {
        facts.icon_found = true;
        facts.icon = as_rect(rect);
        facts.icon_evidence = identity + " is in the notification area";
    } else {
        // An update that changes nothing succeeds only for an icon the notification area holds.
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = search.found;
        data.uID = TRAY_ICON_NUMBER;
        facts.icon_found = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
        facts.icon_evidence =
            identity + (facts.icon_found ? " is in the notification area"
                                         : " is unknown to the notification area");
        facts.icon_unknown = std::string("the shell gives no rectangle for the icon (") +
                             (get_rect == nullptr ? "no Shell_NotifyIconGetRect" : code) + ")";
    }

    const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    const HWND area =
        taskbar == nullptr ? nullptr : FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr);
    RECT area_rect{};
    if (area != nullptr && GetWindowRect(area, &area_rect)) {
        facts.visible_area = as_rect(area_rect);
    } else {
        facts.area_unknown = taskbar == nullptr
                                 ? "there is no taskbar (Shell_TrayWnd)"
                                 : "the taskbar has no notification area window (TrayNotifyWnd)";
    }
    return facts;
}

DisplayFacts probe_displays() {
    DisplayFacts facts;
    MonitorList list;
    if (const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) {
        list.taskbar = MonitorFromWindow(taskbar, MONITOR_DEFAULTTONULL);
    }
    if (const HMODULE shcore = shell::win32::load_system_library(L"shcore.dll")) {
        list.dpi_for_monitor = reinterpret_cast<MonitorList::DpiForMonitor>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }
    EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&list));
    if (list.monitors.empty()) facts.unknown = "the system lists no monitor";
    facts.monitors = std::move(list.monitors);
    return facts;
}

}  // namespace corvane::check::win32
