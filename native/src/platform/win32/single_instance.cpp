#include "platform/win32/single_instance.hpp"

#include <shellapi.h>

#include <algorithm>
#include <climits>

#include "app/handover_text.hpp"
#include "base/diagnostics.hpp"
#include "platform/win32/session_end.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

// How long a later start waits, in all, for the running instance: a start is a click, and a
// click must not leave a process waiting behind a hung instance.
constexpr DWORD HANDOVER_WAIT_MS = 5000;
// While the mutex is held but no window takes the hand-over (an instance still starting, or one
// on its way out), each wait for the mutex to come free lasts this long before the window is
// looked for again.
constexpr DWORD LOOK_AGAIN_MS = 50;
// The hand-over window's answer when its handler took the hand-over. Windows answers 0 for a
// message that reached no window procedure, and so does an instance on its way out.
constexpr DWORD_PTR HANDOVER_TAKEN = 1;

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

enum class Delivery { taken, turned_away, no_answer, refused };

Delivery deliver(HWND running, const std::string& text, DWORD timeout_ms) {
    // This start was the user's click and may bring a window to the front; the running instance
    // may not, unless this start passes the right on (it passes it on to the browser in turn).
    DWORD running_process = 0;
    if (GetWindowThreadProcessId(running, &running_process) != 0) {
        (void)AllowSetForegroundWindow(running_process);
    }
    COPYDATASTRUCT data{};
    data.dwData = HANDOVER_MESSAGE_TAG;
    data.cbData = static_cast<DWORD>(text.size());  // the terminating zero included
    data.lpData = const_cast<char*>(text.data());
    DWORD_PTR answer = 0;
    // A failed send does not always set the last error: what the foreground call above left there
    // (it is refused whenever this start is not in the foreground) must not read as the send's.
    SetLastError(ERROR_SUCCESS);
    // Synchronous, so that this start ends only once the running instance has handled it, but
    // bounded: a hung instance fails the send at once (abort-if-hung) or at the time-out.
    if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_BLOCK | SMTO_ABORTIFHUNG, timeout_ms, &answer) != 0) {
        return answer == HANDOVER_TAKEN ? Delivery::taken : Delivery::turned_away;
    }
    // User interface privilege isolation drops a message sent up to a more privileged process
    // whose window does not accept it; trying again changes nothing.
    // A window that went away meanwhile belonged to an instance on its way out.
    if (!IsWindow(running)) return Delivery::turned_away;
    if (GetLastError() == ERROR_ACCESS_DENIED) return Delivery::refused;
    return Delivery::no_answer;
}

enum class Reached { handed_over, no_answer, refused, took_over };

// Hands this start over to the instance that holds `mutex`, or, once that instance has gone and
// the mutex has come free, takes the mutex over. Never waits longer than HANDOVER_WAIT_MS. Without
// a mutex (one this start may not even open: an instance with more rights holds it) it looks for
// the window and tries the mutex again each time: once that instance has ended, the mutex is
// gone and this start makes it anew, or it is another instance's now and can be waited for.
Result<Reached> hand_over_or_take_over(UniqueKernelHandle& mutex, const std::wstring& mutex_name,
                                       const std::wstring& class_name, const std::wstring& title) {
    const std::string text = compose_handover_text(current_directory(), command_line_arguments());
    if (text.size() > ULONG_MAX) return Error{"the hand-over text is too long"};
    const ULONGLONG deadline = GetTickCount64() + HANDOVER_WAIT_MS;
    while (true) {
        const ULONGLONG now = GetTickCount64();
        const auto left = static_cast<DWORD>(now < deadline ? deadline - now : 0);
        if (left > 0) {
            if (const HWND running = FindWindowW(class_name.c_str(), title.c_str())) {
                switch (deliver(running, text, left)) {
                    case Delivery::taken:
                        return Reached::handed_over;
                    case Delivery::no_answer:
                        return Reached::no_answer;
                    case Delivery::refused:
                        return Reached::refused;
                    case Delivery::turned_away:
                        break;
                }
            }
        }
        if (!mutex) {
            SetLastError(ERROR_SUCCESS);
            mutex.reset(CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
            if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) return Reached::took_over;
        }
        if (!mutex) {
            if (left == 0) return Reached::no_answer;
            Sleep(std::min(left, LOOK_AGAIN_MS));
            continue;
        }
        // No window that takes it: the holder is starting, or ending and about to release.
        switch (WaitForSingleObject(mutex.get(), std::min(left, LOOK_AGAIN_MS))) {
            case WAIT_OBJECT_0:
            case WAIT_ABANDONED:  // the holder ended without releasing it
                return Reached::took_over;
            case WAIT_TIMEOUT:
                if (left == 0) return Reached::no_answer;
                break;
            default:
                return Error{"single instance mutex failed: " + last_error_text()};
        }
    }
}

// Lets a start at a lower integrity level hand over to an instance at a higher one (a normal
// start and an instance started as administrator): without this, user interface privilege
// isolation drops its WM_COPYDATA. The handler ignores the working folder and the arguments, but
// every hand-over opens the ticket list: any process of the session, a low-integrity one included,
// can make this instance start the browser. An elevated instance therefore starts the browser and
// every other program through the desktop's shell, at the user's normal level (desktop_start.hpp),
// never with its own rights. Looked up at run time; a system without it has no such isolation.
void allow_lower_integrity_hand_overs(HWND window) {
    using ChangeFilter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    constexpr DWORD MESSAGE_FILTER_ALLOW = 1;
    const auto change_filter = reinterpret_cast<ChangeFilter>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
    if (change_filter != nullptr) {
        (void)change_filter(window, WM_COPYDATA, MESSAGE_FILTER_ALLOW, nullptr);
    }
}

// Lets every hand-over already waiting in this thread's queue reach the window procedure, which
// turns it away once the handler is gone.
void answer_waiting_hand_overs() {
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace

bool instance_is_running(std::string_view identifier) {
    const std::wstring name = to_utf16(std::string(identifier) + "-sim");
    const UniqueKernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    // Denied: it exists, held by an instance with more rights.
    return mutex || GetLastError() == ERROR_ACCESS_DENIED;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    stop_taking_hand_overs();
    // Last, once the icon and the windows are gone (the shell's clean-up ran before this), so
    // that a start taking over never shows its icon beside this one's.
    if (owns_mutex_) ReleaseMutex(mutex_.get());
}

void SingleInstanceGuard::stop_taking_hand_overs() {
    // From here on a hand-over is turned away, never dropped: its start looks again and takes
    // the mutex over once it is released.
    handler_ = nullptr;
    if (window_) {
        answer_waiting_hand_overs();
        window_.reset();
        // One sent between those two steps waits for a window that is gone.
        answer_waiting_hand_overs();
    }
    if (class_registered_) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    class_registered_ = false;
}

Result<BuildOutcome> SingleInstanceGuard::claim(std::string_view identifier,
                                                SecondInstanceHandler handler) {
    const std::string base(identifier);
    const std::wstring mutex_name = to_utf16(base + "-sim");
    class_name_ = to_utf16(base + "-sic");
    window_title_ = to_utf16(base + "-siw");

    mutex_.reset(CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
    const DWORD create_error = GetLastError();
    if (!mutex_ && create_error != ERROR_ACCESS_DENIED) {
        return Error{"single instance mutex failed: " + last_error_text()};
    }
    if (!mutex_) {
        // The mutex exists but its security lets this start neither create nor fully open it: an
        // instance with more rights (started as administrator, say) runs. Waiting on it needs
        // only SYNCHRONIZE; releasing it after a take-over also needs MUTEX_MODIFY_STATE.
        mutex_.reset(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutex_name.c_str()));
        if (!mutex_) mutex_.reset(OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str()));
    }
    if (create_error == ERROR_ACCESS_DENIED || create_error == ERROR_ALREADY_EXISTS) {
        // The mutex was not ours to own: another instance holds it, or held it and is ending.
        const auto reached = hand_over_or_take_over(mutex_, mutex_name, class_name_, window_title_);
        if (!reached) return Error{reached.error()};
        switch (reached.value()) {
            case Reached::handed_over:
                return BuildOutcome::handed_over;
            case Reached::no_answer:
                // Ends as after a hand-over: a second icon beside a hung one helps nobody.
                write_diagnostic("the running instance did not respond within " +
                                 std::to_string(HANDOVER_WAIT_MS / 1000) +
                                 " seconds; this start ends");
                return BuildOutcome::handed_over;
            case Reached::refused:
                write_diagnostic(
                    "the running instance runs with other rights and cannot take this start "
                    "over; this start ends");
                return BuildOutcome::handed_over;
            case Reached::took_over:
                break;
        }
    }
    owns_mutex_ = true;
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
    allow_lower_integrity_hand_overs(window_.get());
    // Created as a popup: an overlapped window would get a caption and the system's minimum
    // size, and so take room on the screen. Layered with no attributes, it is never drawn.
    SetWindowLongPtrW(window_.get(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    return Ok{};
}

LRESULT CALLBACK SingleInstanceGuard::window_proc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) noexcept {
    try {
        if (const auto answer = answer_end_request(message, wparam, lparam, true)) return *answer;
    } catch (...) {
        return 0;
    }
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
            // On the way out: turned away, so that the start looks again instead of ending.
            if (guard == nullptr || !guard->handler_ || guard->held_) return 0;
            // Any process can send this message: read no further than the bytes it delivered.
            const std::string_view payload(
                data->lpData != nullptr ? static_cast<const char*>(data->lpData) : "",
                data->lpData != nullptr ? data->cbData : 0);
            try {
                HandOver received = parse_handover_text(payload);
                if (guard->answer_first_ && guard->answer_first_() && InSendMessage()) {
                    ReplyMessage(static_cast<LRESULT>(HANDOVER_TAKEN));
                }
                guard->handler_(std::move(received.arguments),
                                std::move(received.working_directory));
            } catch (...) {
                // Nothing may leave a window procedure; the hand-over is dropped.
            }
            return static_cast<LRESULT>(HANDOVER_TAKEN);
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace corvane::shell::win32
