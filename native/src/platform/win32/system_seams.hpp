#pragma once

#include <functional>

#include "platform/win32/win32_api.hpp"

namespace corvane::shell::win32 {

// The few calls into the system whose effect only another machine or another user would see.
// Test variants of the program put recorders or fixed answers here; empty means the system's own.
struct SystemSeams {
    // RegisterApplicationRestart.
    std::function<HRESULT(const wchar_t* command_line, DWORD flags)> register_restart;
    // Whether this instance runs with more rights than the desktop's shell (runs_above_desktop).
    std::function<bool()> runs_above_desktop;
};

}  // namespace corvane::shell::win32
