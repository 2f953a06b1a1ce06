/*
 * Converts text between UTF-8 and UTF-16 and checks UTF-8 for well-formedness, keeping no state
 * between calls. decode_utf8 is the one UTF-8 decoder: is_valid_utf8 stops at its first invalid
 * result, while utf8_to_utf16 takes its replacement character and keeps going. convert_utf16
 * serves both UTF-16 directions, pairing surrogates and either rejecting or replacing the unpaired
 * ones, and append_utf8 encodes each code point it produces.
 */
#include "base/utf16.hpp"

#include <cstdint>

namespace corvane {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at `pos`; gives the replacement character and a length of at least one
// byte for an ill-formed sequence (the maximal subpart is skipped, as Unicode recommends).
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Requires pos < bytes.size(). Leads 0x80..0xC1 and 0xF5..0xFF are rejected with length one.
// Example: E2 82 AC gives 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, length
// three.
Decoded decode_utf8(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t needed = 0;
    char32_t value = 0;
    // These bounds apply to the first continuation byte only; the loop resets them to 0x80..0xBF
    // after it, so E0 80 fails at its second byte with length one.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
        return {REPLACEMENT, 1, false};
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        // Input ends mid-sequence: the bytes read so far form one ill-formed subpart, so E2 82 at
        // the end yields one replacement of length two.
        if (pos + length >= bytes.size()) return {REPLACEMENT, length, false};
        const unsigned char next = byte(pos + length);
        if (next < lower || next > upper) return {REPLACEMENT, length, false};
        lower = 0x80;
        upper = 0xBF;
        value = (value << 6) | (next & 0x3Fu);
        ++length;
    }
    return {value, length, true};
}

// Expects a code point no larger than U+10FFFF; U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<std::string> convert_utf16(std::u16string_view text, bool strict) {
    std::string out;
    // One UTF-8 byte per unit is only a lower bound; the string grows as needed.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and both units
            // are consumed.
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (strict) return std::nullopt;
            cp = REPLACEMENT;
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Preferences documents are mostly ASCII; skip it eight bytes at a time.
        while (pos + 8 <= bytes.size()) {
            std::uint64_t chunk = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                chunk |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[pos + i]))
                         << (8 * i);
            }
            // Only the top bit of each byte is tested, so the byte order inside the chunk does not
            // matter; any non-ASCII byte sends the eight bytes through decode_utf8 one sequence at
            // a time.
            if (chunk & 0x8080808080808080ull) break;
            pos += 8;
        }
        if (pos >= bytes.size()) break;
        const Decoded d = decode_utf8(bytes, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_utf8(text, pos);
        pos += d.length;
        if (d.code_point >= 0x10000) {
            const char32_t v = d.code_point - 0x10000;
            // Example: U+1F600 gives v = 0xF600, so D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            // U+FFFD from a bad sequence stays one unit.
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(d.code_point);
        }
    }
    return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
    return convert_utf16(text, true);
}

std::string utf16_to_utf8(std::u16string_view text) {
    // Dereferencing is sound because the non-strict conversion never returns nothing.
    return *convert_utf16(text, false);
}

}  // namespace corvane
