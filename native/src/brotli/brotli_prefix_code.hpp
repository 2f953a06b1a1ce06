#pragma once

#include <cstdint>
#include <vector>

#include "brotli/brotli_bit_reader.hpp"

namespace corvane::brotli {

// One slot of a decoding table. A table starts with 1 << ROOT_BITS slots indexed by the next
// ROOT_BITS input bits; a slot either holds a symbol and its code length, or (bits > ROOT_BITS)
// points to a second-level table of 1 << (bits - ROOT_BITS) slots at offset `value` from the
// table's start.
struct PrefixSlot {
    // Every slot of a table is written before it is read, so new tables are left uninitialised
    // rather than cleared first.
    constexpr PrefixSlot() {}
    constexpr PrefixSlot(std::uint16_t slot_value, std::uint8_t slot_bits)
        : value(slot_value), bits(slot_bits) {}

    std::uint16_t value;
    std::uint8_t bits;
};

inline constexpr unsigned ROOT_BITS = 8;
inline constexpr unsigned MAX_CODE_LENGTH = 15;
inline constexpr unsigned MAX_ALPHABET_SIZE = 704;

inline std::uint32_t decode_symbol(const PrefixSlot* table, BitReader& reader) {
    reader.ensure(MAX_CODE_LENGTH);
    const std::uint64_t bits = reader.buffer();
    PrefixSlot slot = table[bits & ((1u << ROOT_BITS) - 1)];
    if (slot.bits > ROOT_BITS) {
        reader.drop(ROOT_BITS);
        const auto mask = (std::uint64_t{1} << (slot.bits - ROOT_BITS)) - 1;
        slot = table[slot.value + ((bits >> ROOT_BITS) & mask)];
    }
    reader.drop(slot.bits);
    return slot.value;
}

// Builds the decoding table of the canonical code given by `lengths` and appends it to `tables`;
// returns its offset there. The code must be complete, or hold exactly one symbol (which then
// takes no bits at all).
std::uint32_t build_prefix_table(std::vector<PrefixSlot>& tables, const std::uint8_t* lengths,
                                 unsigned alphabet_size);

// Reads the description of a prefix code over `alphabet_size` symbols and appends its decoding
// table to `tables`. Returns the table's offset, or an error text when the description is invalid.
struct PrefixCodeRead {
    std::uint32_t offset = 0;
    const char* error = nullptr;
};
PrefixCodeRead read_prefix_code(BitReader& reader, unsigned alphabet_size,
                                std::vector<PrefixSlot>& tables);

}  // namespace corvane::brotli
