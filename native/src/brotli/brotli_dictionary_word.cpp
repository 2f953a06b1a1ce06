/*
 * Expands one static-dictionary reference into the caller's buffer. transform_dictionary_word
 * finds the word in DICTIONARY and writes the transform's prefix. It then writes the word with
 * bytes dropped from its start or end, followed by the suffix. Finally it upper-cases the copied
 * word body in place with uppercase_at.
 */
#include <cstring>

#include "brotli/brotli_format.hpp"

namespace corvane::brotli {
namespace {

// Upper-cases the character at `pos` the way the format defines it: ASCII letters directly, and
// for two- and three-byte UTF-8 sequences a fixed bit flip in a continuation byte. Returns the
// number of bytes the character takes.
std::size_t uppercase_at(std::uint8_t* word, std::size_t length, std::size_t pos) {
    // Bytes below 192 count as one-byte characters, 192..223 as two-byte leads and higher bytes as
    // three-byte leads. A sequence cut off by the word's end is left unchanged but still reports
    // its full width, which ends the caller's loop.
    const std::uint8_t lead = word[pos];
    if (lead < 192) {
        if (lead >= 'a' && lead <= 'z') word[pos] = static_cast<std::uint8_t>(lead ^ 32);
        return 1;
    }
    if (lead < 224) {
        if (pos + 1 < length) word[pos + 1] = static_cast<std::uint8_t>(word[pos + 1] ^ 32);
        return 2;
    }
    if (pos + 2 < length) word[pos + 2] = static_cast<std::uint8_t>(word[pos + 2] ^ 5);
    return 3;
}

std::uint8_t* append(std::uint8_t* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

std::size_t transform_dictionary_word(std::uint8_t* out, std::size_t length, std::uint32_t index,
                                      std::uint32_t transform_id) {
    const Transform& transform = TRANSFORMS[transform_id];
    // Words of one length are stored back to back, so word 2 of length 5 starts 10 bytes after
    // DICTIONARY_OFFSETS[5].
    const std::uint8_t* word = DICTIONARY + DICTIONARY_OFFSETS[length] + index * length;
    const auto kind = static_cast<unsigned>(transform.kind);

    std::uint8_t* cursor = append(out, transform.prefix);
    if (kind >= static_cast<unsigned>(WordTransform::omit_last_1)) {
        // Kinds 12..20 drop 1..9 trailing bytes; for example, kind 14 drops 3. Dropping at least
        // as many bytes as the word has leaves it empty.
        const std::size_t omit = kind - static_cast<unsigned>(WordTransform::omit_last_1) + 1;
        length = omit < length ? length - omit : 0;
    } else if (kind >= static_cast<unsigned>(WordTransform::omit_first_1)) {
        const std::size_t omit = kind - static_cast<unsigned>(WordTransform::omit_first_1) + 1;
        const std::size_t skipped = omit < length ? omit : length;
        word += skipped;
        length -= skipped;
    }
    // Only the word body is upper-cased, never the prefix or suffix. `out` needs room for all
    // three, which is at most MAX_TRANSFORMED_WORD bytes.
    std::uint8_t* body = cursor;
    std::memcpy(body, word, length);
    cursor += length;
    if (transform.kind == WordTransform::uppercase_first) {
        if (length > 0) uppercase_at(body, length, 0);
    } else if (transform.kind == WordTransform::uppercase_all) {
        for (std::size_t pos = 0; pos < length;) pos += uppercase_at(body, length, pos);
    }
    cursor = append(cursor, transform.suffix);
    return static_cast<std::size_t>(cursor - out);
}

}  // namespace corvane::brotli
