#pragma once

// What the fuzz targets check their findings against, written from the definitions rather than
// from the code under test, and how a target reports a broken expectation.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane::fuzz {

// Reports a broken expectation and stops, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "oracle: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %.*s\n",
                     static_cast<int>(std::min<std::size_t>(detail.size(), 400)), detail.data());
    }
    std::abort();
}

inline void expect(bool condition, const char* what, std::string_view detail = {}) {
    if (!condition) fail(what, detail);
}

// UTF-8 read from its definition: a sequence is well formed when its lead byte announces its
// length, every other byte is a continuation byte, and the value it spells is a Unicode scalar
// value that needs exactly that length. An ill-formed part is replaced as a whole: the longest
// start of it that some well-formed sequence begins with (at least one byte).
namespace utf8_reference {

inline int announced_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The scalar value of `bytes` when they are one complete well-formed sequence; -1 otherwise.
inline long well_formed_value(std::string_view bytes) {
    if (bytes.empty()) return -1;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const int length = announced_length(lead);
    if (length == 0 || static_cast<std::size_t>(length) != bytes.size()) return -1;
    static constexpr unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr long SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    long value = lead & LEAD_BITS[length];
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) return -1;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < SMALLEST[length] || value > 0x10FFFF) return -1;
    if (value >= 0xD800 && value <= 0xDFFF) return -1;
    return value;
}

// Whether some well-formed sequence starts with `prefix`, trying every continuation byte that
// sits on a boundary of the ranges that decide well-formedness.
inline bool starts_well_formed(std::string_view prefix) {
    if (prefix.empty()) return true;
    const int length = announced_length(static_cast<unsigned char>(prefix[0]));
    if (length == 0 || prefix.size() > static_cast<std::size_t>(length)) return false;
    if (prefix.size() == static_cast<std::size_t>(length)) return well_formed_value(prefix) >= 0;
    static constexpr unsigned char TRIES[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF};
    for (const unsigned char next : TRIES) {
        std::string longer(prefix);
        longer += static_cast<char>(next);
        if (starts_well_formed(longer)) return true;
    }
    return false;
}

struct Step {
    long value;  // -1: an ill-formed part, read as one U+FFFD
    std::size_t length;
};

inline Step read(std::string_view text, std::size_t pos) {
    const int length = announced_length(static_cast<unsigned char>(text[pos]));
    if (length > 0 && pos + static_cast<std::size_t>(length) <= text.size()) {
        const long value = well_formed_value(text.substr(pos, static_cast<std::size_t>(length)));
        if (value >= 0) return {value, static_cast<std::size_t>(length)};
    }
    std::size_t part = 1;
    for (std::size_t k = 2; k <= 3 && pos + k <= text.size(); ++k) {
        if (starts_well_formed(text.substr(pos, k))) part = k;
    }
    return {-1, part};
}

inline bool is_valid(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = read(text, pos);
        if (step.value < 0) return false;
        pos += step.length;
    }
    return true;
}

// The UTF-16 form with one U+FFFD per ill-formed part.
inline std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = read(text, pos);
        const long value = step.value < 0 ? 0xFFFD : step.value;
        if (value >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
        pos += step.length;
    }
    return out;
}

}  // namespace utf8_reference
}  // namespace corvane::fuzz
