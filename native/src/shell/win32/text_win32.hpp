#pragma once

#include "win32_api.hpp"

#include <string>
#include <string_view>

namespace corvane::shell::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring to_utf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's description of `code`, on one line, for error texts.
std::string system_error_text(DWORD code);

// system_error_text(GetLastError()).
std::string last_error_text();

}  // namespace corvane::shell::win32
