#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// One member of a JSON object, as offsets into the scanned text: the member runs from `begin` (its
// key's opening quote) to `end` (just past its value); the value starts at `value_begin`.
struct JsonMember {
    std::string_view key;  // the key's characters, without quotes (it holds no escapes)
    std::size_t begin;
    std::size_t value_begin;
    std::size_t end;
};

// The members of the object that makes up all of `text`, when `text` is a valid JSON object
// already written in canonical form: no white space outside strings, object keys without escapes
// and in strictly ascending byte order at every level, strings with only the escapes that are
// required (short forms, else \u00xx in lower case), integers in the range of 64-bit numbers and
// without a negative zero, other numbers finite. Nothing for anything else, whether invalid or
// merely written differently; `max_depth` bounds the nesting. The text must be valid UTF-8.
std::optional<std::vector<JsonMember>> scan_canonical_object(std::string_view text,
                                                             std::size_t max_depth);

}  // namespace corvane
