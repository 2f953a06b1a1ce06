#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Text is UTF-8 inside the program; these convert at interfaces that want UTF-16. Ill-formed input
// is not an error: each maximal ill-formed subsequence, and each lone surrogate, becomes U+FFFD
// (Unicode's recommended practice), so a text always converts.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace corvane
