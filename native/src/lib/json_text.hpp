#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Appends `text` as a JSON string: quote, backslash and control characters escaped; every other
// byte, "/" and non-ASCII included, written as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace corvane
