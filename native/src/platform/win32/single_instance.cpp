#include "platform/win32/single_instance.hpp"

#include <shellapi.h>

#include <climits>

#include "app/handover_text.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

// When two starts come within moments, the first may own the mutex before its window exists.
// Looking again for a short, bounded time keeps such a double start to one icon.
constexpr int WINDOW_LOOKUPS = 20;
constexpr DWORD WINDOW_LOOKUP_PAUSE_MS = 50;

std::string current_directory() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring directory(needed, L'\0');
    const DWORD written = GetCurrentDirectoryW(needed, directory.data());
    if (written == 0 || written >= needed) return {};
    directory.resize(written);
    // A folder name that is not valid Unicode is handed over as an empty text.
    return to_utf8_strict(directory).value_or("");
}

std::vector<std::string> command_line_arguments() {
    int count = 0;
    const UniqueLocal owner(CommandLineToArgvW(GetCommandLineW(), &count));
    auto* const* arguments = static_cast<wchar_t* const*>(owner.get());
    std::vector<std::string> result;
    for (int i = 0; arguments != nullptr && i < count; ++i) {
        result.push_back(to_utf8(arguments[i]));
    }
    return result;
}

HWND find_running_window(const std::wstring& class_name, const std::wstring& title) {
    for (int attempt = 0; attempt < WINDOW_LOOKUPS; ++attempt) {
        if (attempt > 0) Sleep(WINDOW_LOOKUP_PAUSE_MS);
        if (const HWND window = FindWindowW(class_name.c_str(), title.c_str())) return window;
    }
    return nullptr;
}

void hand_over(HWND running) {
    const std::string text = compose_handover_text(current_directory(), command_line_arguments());
    if (text.size() > ULONG_MAX) return;
    COPYDATASTRUCT data{};
    data.dwData = HANDOVER_MESSAGE_TAG;
    data.cbData = static_cast<DWORD>(text.size());  // the terminating zero included
    data.lpData = const_cast<char*>(text.data());
    // Synchronous: this start ends only once the running instance has handled it.
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() {
    window_.reset();
    if (class_registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
}

Result<BuildOutcome> SingleInstanceGuard::claim(std::string_view identifier,
                                                SecondInstanceHandler handler) {
    const std::string base(identifier);
    const std::wstring mutex_name = to_utf16(base + "-sim");
    class_name_ = to_utf16(base + "-sic");
    window_title_ = to_utf16(base + "-siw");

    mutex_.reset(CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
    if (!mutex_) return Error{"single instance mutex failed: " + last_error_text()};
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (const HWND running = find_running_window(class_name_, window_title_)) {
            hand_over(running);
            return BuildOutcome::handed_over;
        }
        // The instance that owns the mutex cannot be reached: run as an ordinary instance,
        // which does not receive hand-overs itself.
        return BuildOutcome::ready;
    }
    handler_ = std::move(handler);
    if (const Status created = create_window(); !created) return Error{created.error()};
    return BuildOutcome::ready;
}

Status SingleInstanceGuard::create_window() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &SingleInstanceGuard::window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = class_name_.c_str();
    if (RegisterClassExW(&window_class) == 0) {
        return Error{"single instance window class failed: " + last_error_text()};
    }
    class_registered_ = true;
    window_.reset(
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                        class_name_.c_str(), window_title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                        nullptr, instance, this));
    if (!window_) return Error{"single instance window failed: " + last_error_text()};
    // Created as a popup: an overlapped window would get a caption and the system's minimum
    // size, and so take room on the screen. Layered with no attributes, it is never drawn.
    SetWindowLongPtrW(window_.get(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    return Ok{};
}

LRESULT CALLBACK SingleInstanceGuard::window_proc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) noexcept {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (data == nullptr || data->dwData != HANDOVER_MESSAGE_TAG) return 1;
            auto* guard =
                reinterpret_cast<SingleInstanceGuard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (guard == nullptr || !guard->handler_) return 1;
            // Any process can send this message: read no further than the bytes it delivered.
            const std::string_view payload(
                data->lpData != nullptr ? static_cast<const char*>(data->lpData) : "",
                data->lpData != nullptr ? data->cbData : 0);
            try {
                HandOver received = parse_handover_text(payload);
                guard->handler_(std::move(received.arguments),
                                std::move(received.working_directory));
            } catch (...) {
                // Nothing may leave a window procedure; the hand-over is dropped.
            }
            return 1;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvane::shell::win32
