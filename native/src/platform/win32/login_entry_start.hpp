#pragma once

#include <string_view>

namespace corvane::shell::win32 {

// The argument with which the per-machine package has each user's logon write that user's login
// entry (once per user, through the system's per-user setup at logon): the program then writes
// the entry it writes at every start, and ends without starting anything else.
inline constexpr std::wstring_view LOGIN_ENTRY_ARGUMENT = L"--login-entry";

// Whether this start only writes the login entry: the one argument above and nothing else.
bool is_login_entry_start(const wchar_t* command_line);

// Writes the running program's login entry under the package's name; gives the exit status (0,
// or 1 with a line on standard error).
int write_own_login_entry();

}  // namespace corvane::shell::win32
