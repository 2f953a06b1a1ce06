#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Text is UTF-8 inside the program; these convert at interfaces that want UTF-16.

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// UTF-8 to UTF-16. Ill-formed input is not an error: each maximal ill-formed subsequence becomes
// U+FFFD (Unicode's recommended practice), so a text always converts.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text);

}  // namespace corvane
