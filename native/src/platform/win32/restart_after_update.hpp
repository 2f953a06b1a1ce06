#pragma once

#include <functional>
#include <string_view>

#include "platform/win32/win32_api.hpp"

namespace corvane::shell::win32 {

// An installer that must replace the running program's files (an upgrade) asks it to close
// through the Restart Manager, and afterwards starts again the programs that registered for it,
// in each user's session. The program registers for that restart only: a crash, a hang and a
// reboot are left alone, since the login entry starts it at the next logon anyway.
inline constexpr DWORD RESTART_FLAGS = RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT;

// The argument the restarted program gets. Such a start is an ordinary start as the login entry
// makes it, except that where an instance already runs (the user started one meanwhile) it ends
// without handing over: a hand-over would open the ticket list nobody asked for.
inline constexpr std::wstring_view RESTARTED_ARGUMENT = L"--restarted";

// Registers with `registrar` (RegisterApplicationRestart when empty); a refusal is one line.
void register_restart_after_update(const std::function<HRESULT(const wchar_t*, DWORD)>& registrar);

// Whether this is such a restart: the one argument above and nothing else.
bool is_restarted_start(const wchar_t* command_line);

}  // namespace corvane::shell::win32
