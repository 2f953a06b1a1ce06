#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Appends `text` as a JSON string: quote, backslash and control characters escaped; every other
// byte, "/" and non-ASCII included, written as it is.
void append_json_string(std::string& out, std::string_view text);

// Whether the arrays and objects of a JSON text nest deeper than `limit`, found without building
// anything: code that recurses once per level can refuse such a text before it sees it.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

}  // namespace corvane
