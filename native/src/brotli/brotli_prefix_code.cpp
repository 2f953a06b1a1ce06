/*
 * Reads Brotli prefix code descriptions from a BitReader and turns them into lookup tables
 * appended to a shared PrefixSlot vector, returning each table's start index. read_prefix_code
 * picks either the simple form, which lists up to four symbols, or the complex form. The complex
 * form first reads a small code for code lengths, decodes the per-symbol lengths with it and then
 * drops that temporary table. Both forms end in fill_table, which assigns canonical codes and
 * fills a root table of ROOT_SIZE slots, plus second-level tables for codes longer than ROOT_BITS.
 * Indices into the vector stay usable as it grows, but pointers into it may not.
 */
#include "brotli/brotli_prefix_code.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace corvane::brotli {
namespace {

constexpr unsigned ROOT_SIZE = 1u << ROOT_BITS;

std::uint16_t reverse_bits(std::uint32_t code, unsigned length) {
    // Converts a code read most significant bit first into the bit order the tables use; for
    // example, code 0b011 of length 3 becomes 0b110.
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<std::uint16_t>(reversed);
}

// The fixed code that describes the code length code, indexed by the next four input bits.
constexpr std::array<PrefixSlot, 16> code_length_code_lengths() {
    std::array<PrefixSlot, 16> slots{};
    // The low two bits decide first: 00, 01 and 10 give values 0, 4 and 3 in two bits. The pattern
    // 11 needs bit 2, which when clear gives 2 in three bits; otherwise bit 3 picks 1 or 5 in four
    // bits, so 0b0111 gives {1, 4}. All 16 patterns are filled, so any four peeked bits index the
    // table.
    for (unsigned bits = 0; bits < 16; ++bits) {
        switch (bits & 3) {
            case 0:
                slots[bits] = {0, 2};
                break;
            case 1:
                slots[bits] = {4, 2};
                break;
            case 2:
                slots[bits] = {3, 2};
                break;
            default:
                if ((bits & 4) == 0) {
                    slots[bits] = {2, 3};
                } else {
                    slots[bits] = (bits & 8) == 0 ? PrefixSlot{1, 4} : PrefixSlot{5, 4};
                }
        }
    }
    return slots;
}

constexpr std::array<PrefixSlot, 16> CODE_LENGTH_CODE_LENGTHS = code_length_code_lengths();
// This is the order in which the 18 code-length-code lengths appear in the stream, and a nonzero
// skip count starts partway into it.
constexpr std::array<std::uint8_t, 18> CODE_LENGTH_ORDER{1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                         7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned CODE_LENGTH_ALPHABET = 18;
// Code-length symbols 16 and 17 are repeat codes, while 0..15 are literal lengths.
constexpr unsigned REPEAT_PREVIOUS = 16;
// This is the length that code 16 repeats before any nonzero length has been read.
constexpr unsigned INITIAL_REPEATED_LENGTH = 8;

using LengthCounts = std::array<unsigned, MAX_CODE_LENGTH + 1>;

// A code of one symbol takes no bits at all.
std::uint32_t build_single_symbol_table(std::vector<PrefixSlot>& tables, std::uint32_t symbol) {
    // Every root slot holds the symbol with a zero-bit length, so decoding it consumes no input.
    // The doubling copy fills ROOT_SIZE slots in ROOT_BITS steps.
    const auto base = static_cast<std::uint32_t>(tables.size());
    tables.resize(base + ROOT_SIZE);
    PrefixSlot* root = tables.data() + base;
    root[0] = {static_cast<std::uint16_t>(symbol), 0};
    for (unsigned filled = 1; filled < ROOT_SIZE; filled *= 2)
        std::copy_n(root, filled, root + filled);
    return base;
}

// Builds a table from the symbols in canonical order (by code length, then by value) and the
// number of codes of each length; there are at least two codes.
std::uint32_t fill_table(std::vector<PrefixSlot>& tables, const std::uint16_t* sorted,
                         const LengthCounts& count) {
    const auto base = static_cast<std::uint32_t>(tables.size());
    tables.resize(base + ROOT_SIZE);
    unsigned max_length = MAX_CODE_LENGTH;
    while (count[max_length] == 0) --max_length;

    // Codes are read most significant bit first while tables are indexed least significant bit
    // first, hence the reversal. Short codes fill the first 1 << fill_bits root slots, which are
    // then repeated over the rest of the root table.
    PrefixSlot* root = tables.data() + base;
    const unsigned fill_bits = std::min(max_length, ROOT_BITS);
    unsigned n = 0;
    // Codes are assigned canonically: each symbol takes the next code value, and the value doubles
    // on each step to a longer length. For example, lengths {1, 2, 2} give codes 0, 10 and 11.
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= fill_bits; ++length) {
        for (unsigned k = 0; k < count[length]; ++k, ++n, ++code) {
            const PrefixSlot slot{sorted[n], static_cast<std::uint8_t>(length)};
            // A code of `length` bits matches every slot whose low `length` bits equal its
            // reversed code, so it is written every 1 << length slots.
            for (unsigned index = reverse_bits(code, length); index < (1u << fill_bits);
                 index += 1u << length) {
                root[index] = slot;
            }
        }
        code <<= 1;
    }
    // When the longest code is shorter than ROOT_BITS, slots that differ only above fill_bits
    // decode alike, so the filled prefix is repeated as is.
    for (unsigned filled = 1u << fill_bits; filled < ROOT_SIZE; filled *= 2) {
        std::copy_n(root, filled, root + filled);
    }
    if (max_length <= ROOT_BITS) return base;

    // Longer codes go to second-level tables, one per root slot they share. Codes with a common
    // root slot are consecutive in canonical order and the last of them is the longest, so each
    // group's table size is known when the group starts.
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> reversed;
    std::array<std::uint8_t, MAX_ALPHABET_SIZE> code_length;
    const unsigned first_long = n;
    // This pass only computes reversed codes and lengths; `code` continues from where the short
    // codes stopped.
    for (unsigned length = ROOT_BITS + 1; length <= max_length; ++length) {
        for (unsigned k = 0; k < count[length]; ++k, ++n, ++code) {
            reversed[n] = reverse_bits(code, length);
            code_length[n] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    for (unsigned group = first_long; group < n;) {
        const unsigned root_index = reversed[group] & (ROOT_SIZE - 1);
        unsigned group_end = group + 1;
        while (group_end < n && (reversed[group_end] & (ROOT_SIZE - 1)) == root_index) ++group_end;
        // The group's last code is its longest, so its extra bits size the sub-table, and the
        // shorter codes in the group repeat across it.
        const unsigned sub_bits = code_length[group_end - 1] - ROOT_BITS;
        const auto offset = static_cast<std::uint32_t>(tables.size() - base);
        tables.resize(tables.size() + (std::size_t{1} << sub_bits));
        // `sub` is taken after the resize because growing the vector may move its storage.
        PrefixSlot* sub = tables.data() + base + offset;
        // The root slot records the sub-table's offset from base rather than a symbol, and
        // ROOT_BITS + sub_bits in place of a code length.
        tables[base + root_index] = {static_cast<std::uint16_t>(offset),
                                     static_cast<std::uint8_t>(ROOT_BITS + sub_bits)};
        for (; group < group_end; ++group) {
            const unsigned length = code_length[group] - ROOT_BITS;
            const PrefixSlot slot{sorted[group], static_cast<std::uint8_t>(length)};
            for (unsigned index = reversed[group] >> ROOT_BITS; index < (1u << sub_bits);
                 index += 1u << length) {
                sub[index] = slot;
            }
        }
    }
    return base;
}

PrefixCodeRead read_simple_code(BitReader& reader, unsigned alphabet_size,
                                std::vector<PrefixSlot>& tables) {
    // Two bits give 1..4 symbols, each written in just enough bits for alphabet_size - 1; for an
    // alphabet of 256 that is 8 bits.
    const unsigned count = reader.read(2) + 1;
    const auto width = static_cast<unsigned>(std::bit_width(alphabet_size - 1));
    std::array<std::uint32_t, 4> symbols{};
    for (unsigned i = 0; i < count; ++i) {
        symbols[i] = reader.read(width);
        if (symbols[i] >= alphabet_size) return {0, "prefix code symbol out of range"};
        for (unsigned j = 0; j < i; ++j) {
            if (symbols[j] == symbols[i]) return {0, "prefix code repeats a symbol"};
        }
    }
    // Lengths follow the read order: two symbols get 1 bit each, three get 1, 2 and 2, and four
    // get 2, 2, 2, 2 or 1, 2, 3, 3, chosen by one more bit.
    std::array<std::uint8_t, 4> code_lengths{1, 1, 1, 1};
    if (count == 3) {
        code_lengths = {1, 2, 2, 0};
    } else if (count == 4) {
        code_lengths = reader.read(1) == 0 ? std::array<std::uint8_t, 4>{2, 2, 2, 2}
                                           : std::array<std::uint8_t, 4>{1, 2, 3, 3};
    }
    if (count == 1) return {build_single_symbol_table(tables, symbols[0]), nullptr};
    // Canonical order of at most four symbols: by code length, then by value.
    std::array<std::uint16_t, 4> sorted{};
    LengthCounts lengths{};
    for (unsigned i = 0; i < count; ++i) {
        // This is an insertion sort into canonical order, moving past entries that are longer, or
        // equally long with a larger symbol.
        unsigned place = i;
        while (place > 0 &&
               (code_lengths[place - 1] > code_lengths[i] ||
                (code_lengths[place - 1] == code_lengths[i] && sorted[place - 1] > symbols[i]))) {
            --place;
        }
        std::copy_backward(sorted.begin() + place, sorted.begin() + i, sorted.begin() + i + 1);
        sorted[place] = static_cast<std::uint16_t>(symbols[i]);
        ++lengths[code_lengths[i]];
    }
    return {fill_table(tables, sorted.data(), lengths), nullptr};
}

PrefixCodeRead read_complex_code(BitReader& reader, unsigned skipped, unsigned alphabet_size,
                                 std::vector<PrefixSlot>& tables) {
    std::array<std::uint8_t, CODE_LENGTH_ALPHABET> code_length_lengths{};
    // The Kraft budget is counted in units of 1/32: a code of length L uses 32 >> L, so four codes
    // of length 2 use it up exactly. Reading stops once the budget is spent.
    int space = 32;
    unsigned nonzero = 0;
    for (unsigned i = skipped; i < CODE_LENGTH_ALPHABET; ++i) {
        reader.ensure(4);
        const PrefixSlot slot = CODE_LENGTH_CODE_LENGTHS[reader.buffer() & 15];
        reader.drop(slot.bits);
        code_length_lengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(slot.value);
        if (slot.value != 0) {
            space -= 32 >> slot.value;
            ++nonzero;
            if (space <= 0) break;
        }
    }
    // A single nonzero length is accepted whatever its value, because build_prefix_table turns a
    // one-symbol code into a zero-bit table.
    if (nonzero != 1 && space != 0) return {0, "invalid code length code"};

    // The code-length table is needed only while reading lengths. Resizing back to `scratch` below
    // frees it, so the final table starts at `scratch`.
    const auto scratch = static_cast<std::uint32_t>(tables.size());
    const std::uint32_t code_length_table =
        build_prefix_table(tables, code_length_lengths.data(), CODE_LENGTH_ALPHABET);
    // This pointer stays valid because nothing appends to `tables` until the resize after the
    // loop.
    const PrefixSlot* table = tables.data() + code_length_table;

    // The symbols that get a code, in ascending order, and how many codes each length has:
    // enough to build the table without another pass over the mostly empty length array.
    std::array<std::uint8_t, MAX_ALPHABET_SIZE> lengths;
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> used;
    unsigned used_count = 0;
    LengthCounts count{};
    unsigned symbol = 0;
    unsigned previous = INITIAL_REPEATED_LENGTH;
    unsigned repeat = 0;
    unsigned repeat_code = 0;
    // The same budget is counted in units of 1/32768 for lengths up to 15. The loop stops when the
    // budget runs out or every symbol has been covered.
    space = 32768;
    while (symbol < alphabet_size && space > 0) {
        const std::uint32_t code = decode_symbol(table, reader);
        if (code < REPEAT_PREVIOUS) {
            repeat_code = 0;
            if (code != 0) {
                lengths[symbol] = static_cast<std::uint8_t>(code);
                used[used_count++] = static_cast<std::uint16_t>(symbol);
                ++count[code];
                previous = code;
                space -= 32768 >> code;
            }
            ++symbol;
            continue;
        }
        // Consecutive repeat codes of the same kind extend the previous count instead of
        // adding to it.
        const unsigned extra_bits = code == REPEAT_PREVIOUS ? 2 : 3;
        // Worked example for code 16: a first 16 reading 1 gives repeat 4 and adds 4 symbols. A
        // following 16 reading 0 gives (4 - 2) << 2 + 3 = 11, adding 7 more.
        if (repeat_code != code) {
            repeat = 0;
            repeat_code = code;
        }
        const unsigned before = repeat;
        if (repeat > 0) repeat = (repeat - 2) << extra_bits;
        repeat += reader.read(extra_bits) + 3;
        const unsigned added = repeat - before;
        // The check runs before any writing, so `lengths` and `used` never get entries at or past
        // alphabet_size.
        if (added > alphabet_size - symbol) return {0, "code lengths overflow the alphabet"};
        if (code == REPEAT_PREVIOUS) {
            for (unsigned i = 0; i < added; ++i, ++symbol) {
                lengths[symbol] = static_cast<std::uint8_t>(previous);
                used[used_count++] = static_cast<std::uint16_t>(symbol);
            }
            count[previous] += added;
            space -= static_cast<int>(added) * (32768 >> previous);
        } else {
            // Code 17 repeats zero lengths, which only skip symbols.
            symbol += added;
        }
    }
    tables.resize(scratch);
    // Space left over means the alphabet ran out before the code was complete, and space below
    // zero means the lengths overdrew the budget.
    if (space != 0) return {0, "incomplete or oversubscribed prefix code"};

    std::array<unsigned, MAX_CODE_LENGTH + 1> next{};
    // next[L] becomes the canonical index of the first symbol of length L. Because `used` is
    // ascending, symbols of equal length land sorted by value.
    for (unsigned length = 1; length < MAX_CODE_LENGTH; ++length) {
        next[length + 1] = next[length] + count[length];
    }
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> sorted;
    for (unsigned i = 0; i < used_count; ++i) sorted[next[lengths[used[i]]]++] = used[i];
    return {fill_table(tables, sorted.data(), count), nullptr};
}

}  // namespace

std::uint32_t build_prefix_table(std::vector<PrefixSlot>& tables, const std::uint8_t* lengths,
                                 unsigned alphabet_size) {
    LengthCounts count{};
    unsigned used = 0;
    std::uint16_t last_used = 0;
    for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
        if (lengths[symbol] == 0) continue;
        ++count[lengths[symbol]];
        ++used;
        last_used = static_cast<std::uint16_t>(symbol);
    }
    // Zero or one coded symbols give a zero-bit code for the last such symbol, or for symbol 0
    // when there is none.
    if (used <= 1) return build_single_symbol_table(tables, last_used);

    std::array<unsigned, MAX_CODE_LENGTH + 1> next{};
    for (unsigned length = 1; length < MAX_CODE_LENGTH; ++length) {
        next[length + 1] = next[length] + count[length];
    }
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> sorted;
    for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
        if (lengths[symbol] != 0)
            sorted[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    return fill_table(tables, sorted.data(), count);
}

PrefixCodeRead read_prefix_code(BitReader& reader, unsigned alphabet_size,
                                std::vector<PrefixSlot>& tables) {
    // Kind 1 selects the simple form. Kinds 0, 2 and 3 select the complex form and also give the
    // number of leading CODE_LENGTH_ORDER entries that are skipped, leaving their lengths zero.
    const unsigned kind = reader.read(2);
    if (kind == 1) return read_simple_code(reader, alphabet_size, tables);
    return read_complex_code(reader, kind, alphabet_size, tables);
}

}  // namespace corvane::brotli
