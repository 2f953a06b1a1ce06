#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// UTF-8 to UTF-16 for Windows calls; ill-formed input becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// UTF-16 from Windows to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> from_wide_strict(std::wstring_view text);
// UTF-16 from Windows to UTF-8; unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

// The system's description of a Win32 error code, on one line. Some descriptions name the object
// they are about as "%1"; `subject` takes its place.
std::string windows_error_text(unsigned long code, std::string_view subject = "%1");
// The description of the calling thread's last error.
std::string last_error_text(std::string_view subject = "%1");

}  // namespace corvane
