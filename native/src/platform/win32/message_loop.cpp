#include "platform/win32/message_loop.hpp"

namespace corvane::shell::win32 {

int run_message_loop() {
    MSG message{};
    while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        // Only an invalid argument makes GetMessageW fail, and there is none here; a failing
        // queue would otherwise spin this loop for ever.
        if (got == -1) return 0;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool post_exit(DWORD loop_thread, int status) {
    if (loop_thread == 0) return false;
    if (loop_thread == GetCurrentThreadId()) {
        PostQuitMessage(status);
        return true;
    }
    return PostThreadMessageW(loop_thread, WM_QUIT, static_cast<WPARAM>(status), 0) != FALSE;
}

}  // namespace corvane::shell::win32
