#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/win32_api.hpp"

namespace corvane {

// The program's UTF-8/UTF-16 conversions (utf16.hpp) for the wide-character Win32 calls.

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);
// Nothing when the text holds an unpaired surrogate, for values that must not be altered.
std::optional<std::string> to_utf8_strict(std::wstring_view text);

// The system's description of `code`, on one trimmed line, for error texts. Some descriptions
// name the object they are about as "%1"; `subject` takes its place.
std::string system_error_text(DWORD code, std::string_view subject = "%1");

// system_error_text(GetLastError(), subject).
std::string last_error_text(std::string_view subject = "%1");

}  // namespace corvane
