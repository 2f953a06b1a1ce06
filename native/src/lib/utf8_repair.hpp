#pragma once

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// `bytes` as valid UTF-8: each maximal invalid subpart (a stray continuation byte, a cut-off
// sequence, an overlong form, a surrogate, a value past U+10FFFF) becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

}  // namespace corvane
