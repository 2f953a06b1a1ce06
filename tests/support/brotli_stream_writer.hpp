#pragma once

// Writes Brotli streams bit by bit, for streams that no encoder makes: every dictionary word
// transform, and malformed headers for the decoder's error tests. Header-only, shared by the
// unit tests and the build-time corpus generator.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/brotli_samples.hpp"

namespace corvane::brotli_samples {

class BitWriter {
  public:
    // Appends `count` bits of `value`, least significant first.
    void bits(std::uint64_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (used_ == 0) bytes_.push_back(0);
            bytes_.back() =
                static_cast<std::uint8_t>(bytes_.back() | (((value >> i) & 1) << used_));
            used_ = (used_ + 1) % 8;
        }
    }

    // Appends a prefix code of `length` bits; prefix codes go most significant bit first.
    void code(std::uint32_t value, unsigned length) {
        for (unsigned i = length; i > 0; --i) bits((value >> (i - 1)) & 1, 1);
    }

    void pad_to_byte() { used_ = 0; }

    void append(const BitWriter& other) {
        const std::size_t count =
            other.bytes_.size() * 8 - (other.used_ == 0 ? 0 : 8 - other.used_);
        for (std::size_t i = 0; i < count; ++i) bits((other.bytes_[i / 8] >> (i % 8)) & 1, 1);
    }

    void raw(const std::vector<std::uint8_t>& data) {
        pad_to_byte();
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    unsigned used_ = 0;
};

// The window size field for a window of (1 << window_bits) - 16 bytes.
inline void write_window_bits(BitWriter& out, unsigned window_bits) {
    if (window_bits == 16) {
        out.bits(0, 1);
    } else if (window_bits >= 18) {
        out.bits(1, 1);
        out.bits(window_bits - 17, 3);
    } else {
        out.bits(1, 1);
        out.bits(0, 3);
        out.bits(window_bits == 17 ? 0 : window_bits - 8, 3);
    }
}

// ISLAST, ISLASTEMPTY (for a last block), MNIBBLES and MLEN - 1 in the fewest nibbles.
inline void write_meta_block_length(BitWriter& out, bool last, std::uint32_t length) {
    out.bits(last ? 1 : 0, 1);
    if (last) out.bits(0, 1);
    unsigned nibbles = 4;
    while (((length - 1) >> (4 * nibbles)) != 0) ++nibbles;
    out.bits(nibbles - 4, 2);
    out.bits(length - 1, 4 * nibbles);
}

// A prefix code of one to four symbols in its short form; four symbols get two bits each.
inline void write_simple_code(BitWriter& out, const std::vector<std::uint32_t>& symbols,
                              unsigned symbol_bits) {
    out.bits(1, 2);
    out.bits(symbols.size() - 1, 2);
    for (const std::uint32_t symbol : symbols) out.bits(symbol, symbol_bits);
    if (symbols.size() == 4) out.bits(0, 1);
}

struct DistanceCode {
    std::uint32_t symbol;
    std::uint32_t extra;
    unsigned extra_bits;
};

// The distance symbol and extra bits for `value` in a meta-block without postfix bits or direct
// distance codes: symbol 16 + k covers 2 << (k / 2) consecutive distances.
inline DistanceCode far_distance_code(std::uint32_t value) {
    for (unsigned k = 0; k < 47; ++k) {
        const unsigned extra_bits = 1 + (k >> 1);
        const std::uint32_t first = ((2u + (k & 1)) << extra_bits) - 3;
        if (value - first < (1u << extra_bits)) return {16 + k, value - first, extra_bits};
    }
    return {16 + 47, value - ((3u << 24) - 3), 24};
}

struct DictionaryReference {
    unsigned length;      // 4..24
    std::uint32_t index;  // word number among the words of that length
    unsigned transform;   // 0..120
};

// Word counts per length in the static dictionary, as log2.
inline constexpr std::uint8_t DICTIONARY_WORD_BITS[25] = {
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// Three words of every length under every transform: the first and last word of the length and
// one in between.
inline std::vector<DictionaryReference> every_transform() {
    std::vector<DictionaryReference> references;
    for (unsigned length = 4; length <= 24; ++length) {
        const std::uint32_t words = 1u << DICTIONARY_WORD_BITS[length];
        for (unsigned transform = 0; transform < 121; ++transform) {
            references.push_back({length, 0, transform});
            references.push_back({length, words - 1, transform});
            references.push_back({length, (transform * 131 + length * 17) % words, transform});
        }
    }
    return references;
}

// One last meta-block with a 16-bit window that first inserts 65536 literals, so that every
// later distance beyond the window is a dictionary reference regardless of how long the words
// turn out, and then refers to each of `references` (the first must have length 4). The block's
// length must be given: the sum of the transformed words depends on the dictionary, so callers
// find it by decoding the stream once with a generous length.
inline std::vector<std::uint8_t> dictionary_stream(
    const std::vector<DictionaryReference>& references, std::uint32_t length) {
    constexpr std::uint32_t LEAD_IN = 65536;
    constexpr std::uint32_t WINDOW = (1u << 16) - 16;
    // Insert-and-copy symbols, all with four-bit codes: 128..137 and 192..196 insert nothing and
    // copy 2..9, 10..11, 12..13, 14..17, 18..21 or 22..29 bytes; 506 inserts 22594 plus 24 extra
    // bits and copies 4.
    constexpr std::uint32_t COMMANDS[16] = {128, 129, 130, 131, 132, 133, 134, 135,
                                            136, 137, 192, 193, 194, 195, 196, 506};
    BitWriter out;
    write_window_bits(out, 16);
    write_meta_block_length(out, true, length);
    out.bits(0, 1);  // one literal block type
    out.bits(0, 1);  // one insert-and-copy block type
    out.bits(0, 1);  // one distance block type
    out.bits(0, 2);  // no postfix bits
    out.bits(0, 4);  // no direct distance codes
    out.bits(0, 2);  // context mode of the literal block type
    out.bits(0, 1);  // one literal prefix code
    out.bits(0, 1);  // one distance prefix code
    write_simple_code(out, {'x'}, 8);

    // Insert-and-copy code: a code length code with symbols 0 and 4 of one bit each, then one bit
    // per symbol up to the last used one.
    out.bits(0, 2);
    for (int i = 0; i < 3; ++i) out.bits(0, 2);  // code length symbols 1, 2, 3: unused
    out.bits(7, 4);                              // code length symbol 4: length 1
    out.bits(7, 4);                              // code length symbol 0: length 1
    for (std::uint32_t symbol = 0, next = 0; next < 16; ++symbol) {
        const bool used = symbol == COMMANDS[next];
        out.code(used ? 1 : 0, 1);
        if (used) ++next;
    }

    // Distance code: 64 symbols of six bits each, described by a code length code whose only
    // symbol is 6.
    out.bits(0, 2);
    for (int i = 0; i < 18; ++i) out.bits(i == 7 ? 7 : 0, i == 7 ? 4 : 2);

    auto command = [&](std::uint32_t symbol) {
        std::uint32_t code = 0;
        while (COMMANDS[code] != symbol) ++code;
        out.code(code, 4);
    };
    auto distance = [&](std::uint32_t value) {
        const DistanceCode code = far_distance_code(value);
        out.code(code.symbol, 6);
        out.bits(code.extra, code.extra_bits);
    };

    bool first = true;
    for (const DictionaryReference& word : references) {
        if (first) {
            command(506);
            out.bits(LEAD_IN - 22594, 24);
            first = false;
        } else if (word.length <= 9) {
            command(128 + word.length - 2);
        } else {
            // Copy length codes 8..12 and their extra bits.
            static constexpr std::uint32_t BASES[5] = {10, 12, 14, 18, 22};
            static constexpr unsigned EXTRA[5] = {1, 1, 2, 2, 3};
            unsigned code = 4;
            while (word.length < BASES[code]) --code;
            command(192 + code);
            out.bits(word.length - BASES[code], EXTRA[code]);
        }
        distance(WINDOW + 1 + (word.transform << DICTIONARY_WORD_BITS[word.length]) + word.index);
    }
    return out.bytes();
}

// A stored block of the 256 byte values in shuffled order, then a last block whose literals all
// depend on their context under context `mode` (0 LSB6, 1 MSB6, 2 UTF8, 3 Signed): literal code
// c always yields byte c and the context map is the identity, so each literal is its context.
// Eighty commands each insert one literal and copy two shuffled bytes, which become the context
// of the next literal.
inline std::vector<std::uint8_t> context_mode_stream(unsigned mode) {
    constexpr unsigned COMMANDS = 80;
    std::vector<std::uint8_t> shuffled(256);
    for (unsigned i = 0; i < 256; ++i) shuffled[i] = static_cast<std::uint8_t>(i * 167 + 13);

    BitWriter out;
    write_window_bits(out, 16);
    write_meta_block_length(out, false, 256);
    out.bits(1, 1);
    out.raw(shuffled);

    write_meta_block_length(out, true, 3 * COMMANDS);
    out.bits(0, 3);  // one block type of literals, commands and distances
    out.bits(0, 2);  // no postfix bits
    out.bits(0, 4);  // no direct distance codes
    out.bits(mode, 2);
    out.bits(1, 1);  // 64 literal prefix codes
    out.bits(5, 3);
    out.bits(31, 5);
    out.bits(0, 1);  // no zero runs in the context map
    out.bits(0, 2);  // its code: 64 symbols of six bits each
    for (int i = 0; i < 18; ++i) out.bits(i == 7 ? 7 : 0, i == 7 ? 4 : 2);
    for (std::uint32_t context = 0; context < 64; ++context) out.code(context, 6);
    out.bits(0, 1);  // no move-to-front
    out.bits(0, 1);  // one distance prefix code
    for (std::uint32_t code = 0; code < 64; ++code) write_simple_code(out, {code}, 8);
    // Insert one and copy two: 8 with the previous distance, 136 with a distance of its own.
    write_simple_code(out, {8, 136}, 10);
    // 257 back from the first copy is the start of the stored block; later copies keep the
    // distance and so walk through it three bytes at a time.
    const DistanceCode distance = far_distance_code(257);
    write_simple_code(out, {distance.symbol}, 6);
    out.code(1, 1);
    out.bits(distance.extra, distance.extra_bits);
    for (unsigned i = 1; i < COMMANDS; ++i) out.code(0, 1);
    return out.bytes();
}

// A last block that switches block types every few elements in all three categories, with every
// kind of block type code (the previous type, the next one with wrap-around, a type by number).
// Literal types yield 'a', 'b' or 'c'; command type 0 inserts 2 and copies 2, type 1 inserts 1
// and copies 3; distance type 0 copies from 1 back, type 1 from 2 back.
inline std::vector<std::uint8_t> block_switch_stream() {
    struct Category {
        unsigned types;
        std::vector<std::uint32_t> codes;  // four block type symbols, two bits each
        unsigned type = 0;
        unsigned previous = 1;
        unsigned count = 0;
    };
    SampleRandom random(99);
    auto start_count = [&](BitWriter& out, Category& category) {
        category.count = 1 + random.below(4);  // block count symbol 0: 1..4
        out.bits(category.count - 1, 2);
    };
    auto switch_block = [&](BitWriter& out, Category& category) {
        const std::uint32_t choice = random.below(4);
        const std::uint32_t symbol = category.codes[choice];
        const unsigned next = symbol == 0   ? category.previous
                              : symbol == 1 ? (category.type + 1) % category.types
                                            : symbol - 2;
        out.code(choice, 2);
        category.previous = category.type;
        category.type = next;
        start_count(out, category);
    };
    Category literal{3, {0, 1, 2, 4}};
    Category command{2, {0, 1, 2, 3}};
    Category distance{2, {0, 1, 2, 3}};

    BitWriter head;
    BitWriter body;
    auto write_category = [&](Category& category) {
        if (category.types == 3) {
            head.bits(0b0011, 4);
            head.bits(0, 1);
        } else {
            head.bits(0b0001, 4);
        }
        write_simple_code(head, category.codes, category.types == 3 ? 3 : 2);
        write_simple_code(head, {0}, 5);
        start_count(head, category);
    };
    write_category(literal);
    write_category(command);
    write_category(distance);
    head.bits(0, 2);       // no postfix bits
    head.bits(2, 4);       // two direct distance codes: symbols 16 and 17 mean 1 and 2
    head.bits(0, 6);       // context modes
    head.bits(0b0011, 4);  // three literal prefix codes, one per block type
    head.bits(0, 1);
    head.bits(0, 1);
    write_simple_code(head, {0, 1, 2}, 2);  // codes 0, 10, 11
    for (std::uint32_t type = 0; type < 3; ++type) {
        for (int context = 0; context < 64; ++context)
            head.code(type == 0 ? 0 : type + 1, type == 0 ? 1 : 2);
    }
    head.bits(0, 1);
    head.bits(0b0001, 4);  // two distance prefix codes, one per block type
    head.bits(0, 1);
    write_simple_code(head, {0, 1}, 1);
    for (std::uint32_t type = 0; type < 2; ++type) {
        for (int context = 0; context < 4; ++context) head.code(type, 1);
    }
    head.bits(0, 1);
    for (const std::uint32_t byte : {'a', 'b', 'c'}) write_simple_code(head, {byte}, 8);
    write_simple_code(head, {144}, 10);
    write_simple_code(head, {137}, 10);
    write_simple_code(head, {16}, 7);
    write_simple_code(head, {17}, 7);

    std::uint32_t length = 0;
    for (int i = 0; i < 300; ++i) {
        if (command.count == 0) switch_block(body, command);
        --command.count;
        const unsigned insert = command.type == 0 ? 2 : 1;
        const unsigned copy = command.type == 0 ? 2 : 3;
        for (unsigned n = 0; n < insert; ++n) {
            if (literal.count == 0) switch_block(body, literal);
            --literal.count;
        }
        if (distance.count == 0) switch_block(body, distance);
        --distance.count;
        length += insert + copy;
    }

    BitWriter out;
    write_window_bits(out, 16);
    write_meta_block_length(out, true, length);
    out.append(head);
    out.append(body);
    return out.bytes();
}

}  // namespace corvane::brotli_samples
