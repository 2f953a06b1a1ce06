#pragma once

#include "win32_api.hpp"

#include <string>
#include <string_view>

namespace corvane::shell::win32 {

// The program's UTF-8/UTF-16 conversions (lib/utf16.hpp) for the wide-character Win32 calls:
// ill-formed UTF-8 and unpaired surrogates become U+FFFD.
std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);

// The system's description of `code`, on one line, for error texts.
std::string system_error_text(DWORD code);

// system_error_text(GetLastError()).
std::string last_error_text();

}  // namespace corvane::shell::win32
