#include "platform/win32/win32_api.hpp"
// The process snapshot declarations need the base types from windows.h first.
#include <tlhelp32.h>

#include "launch/window_constraint.hpp"
#include "launch/window_constraint_thread.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane {
namespace {

constexpr int CLASS_NAME_CAPACITY = 128;

HWND to_hwnd(WindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

// The scale the user sees the window at: the effective DPI of the monitor it is on. For the
// browser, which is per-monitor aware, that is the window's own DPI (what GetDpiForWindow gives
// on Windows); a window that is not aware is stretched by the system to the same scale, where
// GetDpiForWindow would say 96. Both functions are looked up at run time: older systems lack them,
// and there the window counts as unscaled (0, unknown).
class WindowScale {
  public:
    WindowScale() : shcore_(shell::win32::load_system_library(L"shcore.dll")) {
        if (shcore_) {
            monitor_dpi_ = reinterpret_cast<MonitorDpiFunction>(
                reinterpret_cast<void (*)()>(::GetProcAddress(shcore_.get(), "GetDpiForMonitor")));
        }
        window_dpi_ = reinterpret_cast<WindowDpiFunction>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    }

    std::uint32_t of(HWND hwnd) const {
        constexpr int EFFECTIVE_DPI = 0;
        UINT x = 0;
        UINT y = 0;
        if (monitor_dpi_ != nullptr &&
            SUCCEEDED(monitor_dpi_(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST),
                                   EFFECTIVE_DPI, &x, &y))) {
            return x;
        }
        return window_dpi_ != nullptr ? window_dpi_(hwnd) : 0;
    }

  private:
    using MonitorDpiFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    using WindowDpiFunction = UINT(WINAPI*)(HWND);
    UniqueModule shcore_;
    MonitorDpiFunction monitor_dpi_ = nullptr;
    WindowDpiFunction window_dpi_ = nullptr;
};

struct Enumeration {
    std::vector<TopLevelWindow> windows;
    WindowScale scale;
};

BOOL CALLBACK collect_window(HWND hwnd, LPARAM enumeration_address) noexcept {
    try {
        auto& enumeration = *reinterpret_cast<Enumeration*>(enumeration_address);
        TopLevelWindow window{};
        window.handle = reinterpret_cast<WindowHandle>(hwnd);
        DWORD process_id = 0;
        ::GetWindowThreadProcessId(hwnd, &process_id);
        window.process_id = process_id;
        window.visible = ::IsWindowVisible(hwnd) != FALSE;
        window.owned = ::GetWindow(hwnd, GW_OWNER) != nullptr;
        wchar_t class_name[CLASS_NAME_CAPACITY];
        const int length = ::GetClassNameW(hwnd, class_name, CLASS_NAME_CAPACITY);
        if (length > 0) {
            window.class_name =
                to_utf8(std::wstring_view(class_name, static_cast<std::size_t>(length)));
        }
        RECT rect;
        if (::GetWindowRect(hwnd, &rect)) {
            window.rect = WindowRect{rect.left, rect.top, rect.right, rect.bottom};
        }
        window.dpi = enumeration.scale.of(hwnd);
        enumeration.windows.push_back(std::move(window));
    } catch (...) {
        // Nothing may unwind into the system's enumeration; this window is just not seen.
    }
    return TRUE;
}

class Win32WindowConstraintOs final : public WindowConstraintOs {
  public:
    std::vector<ProcessEntry> process_snapshot() override {
        std::vector<ProcessEntry> processes;
        UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return processes;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry)) {
            processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
        }
        return processes;
    }

    std::vector<TopLevelWindow> top_level_windows() override {
        // The list is this call's own; the callback reaches it through the enumeration value, so
        // watches running on other threads never see it.
        Enumeration enumeration;
        ::EnumWindows(collect_window, reinterpret_cast<LPARAM>(&enumeration));
        return std::move(enumeration.windows);
    }

    void restore(WindowHandle window) override { ::ShowWindow(to_hwnd(window), SW_RESTORE); }

    void make_resizable(WindowHandle window) override {
        const HWND hwnd = to_hwnd(window);
        const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
        ::SetWindowLongW(
            hwnd, GWL_STYLE,
            style | static_cast<LONG>(WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }

    void resize(WindowHandle window, int width, int height) override {
        const HWND hwnd = to_hwnd(window);
        // A window that has the size already (restoring gave it back) is only shown: a resize to
        // the same size would still cost the browser a layout pass. (Wine 8 also rescales a
        // resize of another process's window at a display scale above 100 %.)
        UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW;
        RECT rect{};
        if (::GetWindowRect(hwnd, &rect) && rect.right - rect.left == width &&
            rect.bottom - rect.top == height) {
            flags |= SWP_NOSIZE;
        }
        ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, flags);
    }

    void sleep(std::chrono::milliseconds duration) override {
        ::Sleep(static_cast<DWORD>(duration.count()));
    }
};

DWORD WINAPI constraint_thread(LPVOID parameter) noexcept {
    try {
        Win32WindowConstraintOs os;
        constrain_app_window(
            os, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parameter)));
    } catch (...) {
        // The watch reports nothing; an exception reaching the system would end the program.
    }
    return 0;
}

}  // namespace

Status start_window_constraint_thread(std::uint32_t process_id) {
    // The process id travels by value in the thread parameter; the thread owns nothing else.
    UniqueKernelHandle thread(::CreateThread(
        nullptr, 0, constraint_thread,
        reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(process_id)), 0, nullptr));
    if (!thread) return make_error(last_error_text());
    return Ok{};
}

}  // namespace corvane
