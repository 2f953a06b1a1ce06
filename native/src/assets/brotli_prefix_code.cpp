/*
 * Reads Brotli prefix codes from a BitReader and turns code lengths into flat lookup tables
 * appended to one shared vector. read_prefix_code picks either the simple form (up to four listed
 * symbols with fixed lengths) or the complex form (code lengths themselves coded by a small
 * code-length code). Both end in build_prefix_table, which returns the index where the new table
 * starts. Indices are used rather than pointers because each build can grow and reallocate the
 * vector.
 */
#include "brotli_prefix_code.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace corvane::brotli {
namespace {

constexpr unsigned ROOT_SIZE = 1u << ROOT_BITS;

// Reverses the low length bits; for example code 0b011 with length 3 gives 0b110.
std::uint16_t reverse_bits(std::uint32_t code, unsigned length) {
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
// The order in which the complex form sends the lengths of the 18 code-length symbols.
constexpr std::array<std::uint8_t, 18> CODE_LENGTH_ORDER{1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                         7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned CODE_LENGTH_ALPHABET = 18;
constexpr unsigned REPEAT_PREVIOUS = 16;
constexpr unsigned REPEAT_ZERO = 17;
// The value that a repeat of the previous length uses when no nonzero length has appeared yet.
constexpr unsigned INITIAL_REPEATED_LENGTH = 8;

PrefixCodeRead read_simple_code(BitReader& reader, unsigned alphabet_size,
                                std::vector<PrefixSlot>& tables) {
    const unsigned count = reader.read(2) + 1;
    // For example, an alphabet of 18 gives bit_width(17) = 5 bits per listed symbol.
    const auto width = static_cast<unsigned>(std::bit_width(alphabet_size - 1));
    std::array<std::uint32_t, 4> symbols{};
    for (unsigned i = 0; i < count; ++i) {
        symbols[i] = reader.read(width);
        if (symbols[i] >= alphabet_size) return {0, "prefix code symbol out of range"};
        for (unsigned j = 0; j < i; ++j) {
            if (symbols[j] == symbols[i]) return {0, "prefix code repeats a symbol"};
        }
    }
    // Lengths go to the symbols in the order they were read; one or two symbols keep length 1, and
    // build_prefix_table turns a single symbol into a code of no bits.
    std::array<std::uint8_t, 4> code_lengths{1, 1, 1, 1};
    if (count == 3) {
        code_lengths = {1, 2, 2, 0};
    } else if (count == 4) {
        code_lengths = reader.read(1) == 0 ? std::array<std::uint8_t, 4>{2, 2, 2, 2}
                                           : std::array<std::uint8_t, 4>{1, 2, 3, 3};
    }
    std::array<std::uint8_t, MAX_ALPHABET_SIZE> lengths{};
    for (unsigned i = 0; i < count; ++i) lengths[symbols[i]] = code_lengths[i];
    return {build_prefix_table(tables, lengths.data(), alphabet_size), nullptr};
}

// skipped is the 2-bit kind (0, 2 or 3), which is also the number of leading entries of
// CODE_LENGTH_ORDER that are not sent and stay zero.
PrefixCodeRead read_complex_code(BitReader& reader, unsigned skipped, unsigned alphabet_size,
                                 std::vector<PrefixSlot>& tables) {
    std::array<std::uint8_t, CODE_LENGTH_ALPHABET> code_length_lengths{};
    // Each length L uses 32 >> L of a 32-unit budget; a complete code uses it exactly. For
    // example, lengths 1, 2 and 2 use 16 + 8 + 8.
    int space = 32;
    unsigned nonzero = 0;
    for (unsigned i = skipped; i < CODE_LENGTH_ALPHABET; ++i) {
        // Looks at four bits but drops only as many as the matched code uses.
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
    // A single nonzero length is allowed even though it does not fill the budget.
    if (nonzero != 1 && space != 0) return {0, "invalid code length code"};

    // The code-length table is built only for this read and is cut off again once the lengths are
    // known.
    const auto scratch = static_cast<std::uint32_t>(tables.size());
    const std::uint32_t code_length_table =
        build_prefix_table(tables, code_length_lengths.data(), CODE_LENGTH_ALPHABET);
    const PrefixSlot* table = tables.data() + code_length_table;

    std::array<std::uint8_t, MAX_ALPHABET_SIZE> lengths{};
    unsigned symbol = 0;
    unsigned previous = INITIAL_REPEATED_LENGTH;
    unsigned repeat = 0;
    unsigned repeat_code = 0;
    // Same budget as above on a scale of 32768, so lengths up to 15 count as whole units.
    space = 32768;
    while (symbol < alphabet_size && space > 0) {
        const std::uint32_t code = decode_symbol(table, reader);
        if (code < REPEAT_PREVIOUS) {
            repeat_code = 0;
            lengths[symbol++] = static_cast<std::uint8_t>(code);
            if (code != 0) {
                previous = code;
                space -= 32768 >> code;
            }
            continue;
        }
        // Consecutive repeat codes of the same kind extend the previous count instead of
        // adding to it.
        const unsigned extra_bits = code == REPEAT_PREVIOUS ? 2 : 3;
        if (repeat_code != code) {
            repeat = 0;
            repeat_code = code;
        }
        const unsigned before = repeat;
        // A second repeat in a row scales the count already reached: 4 + 3 after a first repeat of
        // 4 (extra bits 1) gives (4 - 2) << 2 plus 1 + 3, that is 12, so 8 more entries are added.
        if (repeat > 0) repeat = (repeat - 2) << extra_bits;
        repeat += reader.read(extra_bits) + 3;
        const unsigned added = repeat - before;
        // Checked before memset so that no repeat can write past the alphabet.
        if (added > alphabet_size - symbol) return {0, "code lengths overflow the alphabet"};
        const unsigned value = code == REPEAT_PREVIOUS ? previous : 0;
        std::memset(lengths.data() + symbol, static_cast<int>(value), added);
        symbol += added;
        if (value != 0) space -= static_cast<int>(added) * (32768 >> value);
    }
    // Drops the code-length table and any sub-tables it added, so the result starts where it was
    // first called.
    tables.resize(scratch);
    if (space != 0) return {0, "incomplete or oversubscribed prefix code"};
    return {build_prefix_table(tables, lengths.data(), alphabet_size), nullptr};
}

}  // namespace

// Symbols with length zero take no codes. The root table has ROOT_SIZE slots, and codes longer
// than ROOT_BITS go through a link slot to a sub-table appended after all roots.
std::uint32_t build_prefix_table(std::vector<PrefixSlot>& tables, const std::uint8_t* lengths,
                                 unsigned alphabet_size) {
    const auto base = static_cast<std::uint32_t>(tables.size());
    tables.resize(base + ROOT_SIZE);

    std::array<unsigned, MAX_CODE_LENGTH + 2> count{};
    unsigned used = 0;
    std::uint16_t last_used = 0;
    for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
        if (lengths[symbol] == 0) continue;
        ++count[lengths[symbol]];
        ++used;
        last_used = static_cast<std::uint16_t>(symbol);
    }
    // With one or no used symbol, every slot gives that symbol (0 when none) and consumes no bits.
    if (used <= 1) {
        std::fill_n(tables.begin() + base, ROOT_SIZE, PrefixSlot{last_used, 0});
        return base;
    }

    // Canonical order: by code length, then by symbol value.
    std::array<unsigned, MAX_CODE_LENGTH + 2> next{};
    // next[L] becomes the first sorted position of length L, a counting sort that keeps symbol
    // order within each length.
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        next[length + 1] = next[length] + count[length];
    }
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> sorted{};
    for (unsigned symbol = 0; symbol < alphabet_size; ++symbol) {
        if (lengths[symbol] != 0)
            sorted[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }

    // Codes are read most significant bit first while the table is indexed least significant bit
    // first, hence the reversal.
    std::array<std::uint16_t, MAX_ALPHABET_SIZE> reversed{};
    std::array<std::uint8_t, MAX_ALPHABET_SIZE> code_length{};
    std::array<std::uint8_t, ROOT_SIZE> longest{};
    unsigned n = 0;
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
        for (unsigned k = 0; k < count[length]; ++k, ++n, ++code) {
            reversed[n] = reverse_bits(code, length);
            code_length[n] = static_cast<std::uint8_t>(length);
            if (length <= ROOT_BITS) {
                // A short code fills every root slot whose low bits match it; for length 2 and
                // reversed code 2 that is slots 2, 6, 10 and so on.
                for (unsigned slot = reversed[n]; slot < ROOT_SIZE; slot += 1u << length) {
                    tables[base + slot] = {sorted[n], static_cast<std::uint8_t>(length)};
                }
            } else {
                // Long codes only record here the longest length that starts with each root
                // prefix, which sets the size of that root's sub-table.
                std::uint8_t& max = longest[reversed[n] & (ROOT_SIZE - 1)];
                max = std::max(max, static_cast<std::uint8_t>(length));
            }
        }
        code <<= 1;
    }

    for (unsigned root = 0; root < ROOT_SIZE; ++root) {
        if (longest[root] == 0) continue;
        const unsigned sub_bits = longest[root] - ROOT_BITS;
        // The link stores the sub-table's offset from base and the full length, from which the
        // sub-table size is later derived.
        tables[base + root] = {static_cast<std::uint16_t>(tables.size() - base),
                               static_cast<std::uint8_t>(longest[root])};
        tables.resize(tables.size() + (std::size_t{1} << sub_bits));
    }
    for (unsigned i = 0; i < n; ++i) {
        if (code_length[i] <= ROOT_BITS) continue;
        const PrefixSlot link = tables[base + (reversed[i] & (ROOT_SIZE - 1))];
        const unsigned sub_size = 1u << (link.bits - ROOT_BITS);
        const unsigned step = 1u << (code_length[i] - ROOT_BITS);
        // The slot is indexed by the bits after the root and steps by 2 to the power of the code's
        // extra length, filling every entry with those leading bits.
        for (unsigned slot = reversed[i] >> ROOT_BITS; slot < sub_size; slot += step) {
            tables[base + link.value + slot] = {
                sorted[i], static_cast<std::uint8_t>(code_length[i] - ROOT_BITS)};
        }
    }
    return base;
}

PrefixCodeRead read_prefix_code(BitReader& reader, unsigned alphabet_size,
                                std::vector<PrefixSlot>& tables) {
    const unsigned kind = reader.read(2);
    if (kind == 1) return read_simple_code(reader, alphabet_size, tables);
    return read_complex_code(reader, kind, alphabet_size, tables);
}

}  // namespace corvane::brotli
