// A stand-in for the browser, placed where the launcher looks for one. It records its arguments as
// the C runtime and CommandLineToArgvW read them, into "record-<pid>.json" in the folder named by
// CORVANE_FAKE_BROWSER_RECORD. Unless CORVANE_FAKE_BROWSER_MODE says "record-only", it then behaves
// like a browser starting in app mode: a helper child process with a window of its own, a
// maximized main window, an owned dialog and a window whose class only contains the browser's
// class name; it records their handles and the dialog's and decoy's first shape, and lives for
// CORVANE_FAKE_BROWSER_SECONDS (default 30) or until its main window is closed. In the modes
// "scaled" and "scaled-maximized" it is instead one per-monitor DPI aware app window that sizes
// itself as the browser does, 600 x 800 logical pixels in its own scale, shown normal or maximized;
// it records the window and the DPI it found.
#include <windows.h>
// shellapi.h builds on the types of windows.h.
#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "windows/window_shape.hpp"

namespace {

using corvane::testing::window_shape;
using nlohmann::json;

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY && ::GetWindow(hwnd, GW_OWNER) == nullptr) ::PostQuitMessage(0);
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void register_class(const wchar_t* name) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    ::RegisterClassW(&window_class);
}

// A frame without sizing border or boxes, so that the launcher's style change is visible.
constexpr DWORD PLAIN_FRAME = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

HWND make_window(const wchar_t* class_name, const wchar_t* title, DWORD style, RECT r,
                 HWND owner = nullptr) {
    return ::CreateWindowExW(0, class_name, title, style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, ::GetModuleHandleW(nullptr),
                             nullptr);
}

void pump_for(DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

DWORD lifetime_ms() {
    const std::wstring seconds = variable(L"CORVANE_FAKE_BROWSER_SECONDS");
    return seconds.empty() ? 30000 : static_cast<DWORD>(std::stoul(seconds) * 1000);
}

struct FoundWindow {
    DWORD process_id;
    HWND window;
};

BOOL CALLBACK find_process_window(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<FoundWindow*>(data);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == found->process_id && ::IsWindowVisible(hwnd)) {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

int run_child() {
    register_class(L"Chrome_WidgetWin_1");
    HWND window = make_window(L"Chrome_WidgetWin_1", L"fake browser helper", PLAIN_FRAME,
                              RECT{700, 100, 1000, 400});
    ::ShowWindow(window, SW_SHOWNORMAL);
    pump_for(lifetime_ms());
    return 0;
}

void write_record(const json& record) {
    const std::wstring folder = variable(L"CORVANE_FAKE_BROWSER_RECORD");
    if (folder.empty()) return;
    const std::wstring name = folder + L"\\record-" + std::to_wstring(::GetCurrentProcessId());
    const std::string text = record.dump();
    // Written aside and renamed, so that a reader never sees half a record.
    HANDLE file = ::CreateFileW((name + L".part").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExW((name + L".part").c_str(), (name + L".json").c_str(), MOVEFILE_REPLACE_EXISTING);
}

template <class Function>
Function user32_function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

int run_scaled(json record, bool maximized) {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using GetDpi = UINT(WINAPI*)(HWND);
    const auto set_context = user32_function<SetContext>("SetProcessDpiAwarenessContext");
    const auto get_dpi = user32_function<GetDpi>("GetDpiForWindow");
    // Per-monitor v2 as the browser asks for, or per-monitor where the system lacks v2 (Wine 8).
    const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    const auto per_monitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
    if (set_context != nullptr && set_context(per_monitor_v2) == FALSE) set_context(per_monitor);
    // Whatever set it (Wine may have made the process aware already), per-monitor is what counts.
    using GetContext = HANDLE(WINAPI*)();
    using AwarenessOf = int(WINAPI*)(HANDLE);
    const auto get_context = user32_function<GetContext>("GetThreadDpiAwarenessContext");
    const auto awareness_of = user32_function<AwarenessOf>("GetAwarenessFromDpiAwarenessContext");
    constexpr int PER_MONITOR_AWARE = 2;
    record["aware"] = get_context != nullptr && awareness_of != nullptr &&
                      awareness_of(get_context()) == PER_MONITOR_AWARE;
    register_class(L"Chrome_WidgetWin_1");
    HWND window =
        make_window(L"Chrome_WidgetWin_1", L"fake browser", PLAIN_FRAME, RECT{0, 0, 100, 100});
    const UINT dpi = get_dpi != nullptr ? get_dpi(window) : 0;
    const auto scaled = [dpi](int logical) { return ::MulDiv(logical, static_cast<int>(dpi), 96); };
    // Sized before it is shown, as the browser applies its window size and position.
    ::SetWindowPos(window, nullptr, scaled(80), scaled(60), scaled(600), scaled(800),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(window, maximized ? SW_MAXIMIZE : SW_SHOWNORMAL);
    record["dpi"] = dpi;
    record["maximized"] = maximized;
    record["main_window"] = reinterpret_cast<std::uintptr_t>(window);
    record["main_shape"] = window_shape(window);
    write_record(record);
    pump_for(lifetime_ms());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring_view(argv[1]) == L"--fake-child") return run_child();

    json record;
    record["pid"] = ::GetCurrentProcessId();
    record["crt"] = json::array();
    for (int i = 0; i < argc; ++i) record["crt"].push_back(narrow(argv[i]));
    record["shell"] = json::array();
    int count = 0;
    if (wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) record["shell"].push_back(narrow(parsed[i]));
        ::LocalFree(parsed);
    }
    const std::wstring mode = variable(L"CORVANE_FAKE_BROWSER_MODE");
    if (mode == L"record-only") {
        write_record(record);
        return 0;
    }
    if (mode == L"scaled" || mode == L"scaled-maximized") {
        return run_scaled(record, mode == L"scaled-maximized");
    }

    // The helper's window must exist before the main window shows up, as it would in a browser
    // whose helper processes start first.
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring child_line = L"\"" + std::wstring(self) + L"\" --fake-child";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (::CreateProcessW(self, child_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &child)) {
        record["child_pid"] = child.dwProcessId;
        FoundWindow found{child.dwProcessId, nullptr};
        for (int i = 0; i < 500 && found.window == nullptr; ++i) {
            ::EnumWindows(find_process_window, reinterpret_cast<LPARAM>(&found));
            if (found.window == nullptr) ::Sleep(10);
        }
        record["child_window"] = reinterpret_cast<std::uintptr_t>(found.window);
        ::CloseHandle(child.hThread);
        ::CloseHandle(child.hProcess);
    }

    register_class(L"Chrome_WidgetWin_1");
    register_class(L"X_Chrome_WidgetWin_1");
    HWND main_window =
        make_window(L"Chrome_WidgetWin_1", L"fake browser", PLAIN_FRAME, RECT{80, 60, 580, 460});
    ::ShowWindow(main_window, SW_MAXIMIZE);
    HWND dialog =
        make_window(L"Chrome_WidgetWin_1", L"fake browser dialog",
                    WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{200, 200, 450, 350}, main_window);
    HWND decoy = make_window(L"X_Chrome_WidgetWin_1", L"fake browser decoy",
                             PLAIN_FRAME | WS_VISIBLE, RECT{900, 500, 1100, 700});
    record["main_window"] = reinterpret_cast<std::uintptr_t>(main_window);
    record["dialog"] = reinterpret_cast<std::uintptr_t>(dialog);
    record["dialog_shape"] = window_shape(dialog);
    record["decoy"] = reinterpret_cast<std::uintptr_t>(decoy);
    record["decoy_shape"] = window_shape(decoy);
    write_record(record);
    pump_for(lifetime_ms());
    return 0;
}
