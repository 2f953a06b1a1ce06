#pragma once

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// The per-user entry that starts the program at logon.
struct LoginEntry {
    std::wstring name;
    std::wstring command;
};

// The running program's full path; long paths included.
Result<std::wstring> running_program_path();

// The command the logon runs: the path in double quotes (unquoted, a path with blanks would be
// resolved ambiguously: "C:\Program Files\x.exe" could start "C:\Program.exe"), then one blank.
std::wstring login_command(std::wstring_view program_path);

// Writes the Run value and marks it approved in the system's start-up settings.
Status write_login_entry(const LoginEntry& entry);

}  // namespace corvane::shell::win32
