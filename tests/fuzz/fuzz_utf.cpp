// The UTF-8 and UTF-16 conversions: the same input read as UTF-8 bytes and as UTF-16 units.
// UTF-8 converts with one U+FFFD per maximal ill-formed part, well-formed text survives the round
// trip exactly, and UTF-16 converts with one U+FFFD per unpaired surrogate (none in strict mode).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf16.hpp"
#include "fuzz/oracle.hpp"

namespace {

using namespace corvane;
namespace ref = corvane::fuzz::utf8_reference;
using fuzz::expect;

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `units` with every surrogate that is not half of a pair replaced by U+FFFD.
std::u16string pairs_only(std::u16string_view units) {
    std::u16string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            out += units[i];
            out += units[++i];
        } else {
            out += is_high(units[i]) || is_low(units[i]) ? u'\uFFFD' : units[i];
        }
    }
    return out;
}

void check_utf8(std::string_view bytes) {
    const std::u16string converted = utf8_to_utf16(bytes);
    expect(converted == ref::to_utf16(bytes), "UTF-8 to UTF-16 differs from the definition", bytes);
    const bool valid = ref::is_valid(bytes);
    expect(is_valid_utf8(bytes) == valid, "is_valid_utf8 misjudges the text", bytes);
    const std::string back = utf16_to_utf8(converted);
    expect(ref::is_valid(back), "the converted text is not valid UTF-8", back);
    if (valid) {
        expect(back == bytes, "valid UTF-8 does not survive the round trip", bytes);
        const auto strict = utf16_to_utf8_strict(converted);
        expect(strict && *strict == bytes, "strict conversion loses valid text", bytes);
    }
}

void check_utf16(std::u16string_view units) {
    const std::u16string expected = pairs_only(units);
    const bool has_unpaired = expected != units;
    const std::string lenient = utf16_to_utf8(units);
    expect(ref::is_valid(lenient), "UTF-16 to UTF-8 gives ill-formed text", lenient);
    expect(ref::to_utf16(lenient) == expected, "UTF-16 to UTF-8 is not one U+FFFD per surrogate");
    const auto strict = utf16_to_utf8_strict(units);
    expect(strict.has_value() == !has_unpaired, "strict conversion misjudges the surrogates");
    if (strict) expect(*strict == lenient, "strict and lenient conversions differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_utf8(bytes);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    check_utf16(units);
    return 0;
}
