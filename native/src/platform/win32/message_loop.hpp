#pragma once

#include "platform/win32/win32_api.hpp"

namespace corvane::shell::win32 {

// Dispatches the calling thread's messages until WM_QUIT; gives the status it carries.
int run_message_loop();

// Ends the loop of `loop_thread` with `status` once the current handler returns. False when the
// request cannot be queued.
[[nodiscard]] bool post_exit(DWORD loop_thread, int status);

}  // namespace corvane::shell::win32
