#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane::shell::win32 {

// UTF-8 inside the program, UTF-16 at Win32 calls. Ill-formed input becomes U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's description of an error code, on one line, without a trailing period or blanks.
std::string system_message(DWORD code);

}  // namespace corvane::shell::win32
