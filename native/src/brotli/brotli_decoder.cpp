/*
 * Decodes a whole Brotli stream held in memory into a byte vector, reporting failure as a one-line
 * error. Decoder keeps the bit reader, the output buffer and the four-entry distance ring across
 * meta-blocks; decode_stream reads the window header and then each meta-block header, handing the
 * body to skip_metadata, copy_uncompressed or decode_compressed. decode_compressed reads the block
 * categories, context maps and prefix codes, placing every code in tables_ and remembering it by
 * offset, and then decode_commands runs the insert-and-copy loop over them. The output grows by
 * each meta-block's length plus SLACK, and run trims it to the bytes produced.
 */
#include "brotli/brotli_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "brotli/brotli_bit_reader.hpp"
#include "brotli/brotli_format.hpp"
#include "brotli/brotli_prefix_code.hpp"

namespace corvane {
namespace {

using brotli::BitReader;
using brotli::decode_symbol;
using brotli::PrefixSlot;

// The assets are a few kilobytes; anything that grows past this is hostile or broken.
constexpr std::size_t MAX_OUTPUT = std::size_t{256} << 20;
// Room behind the end of each meta-block, so that copies can move whole 16-byte chunks and
// dictionary words can be written before their length is checked.
constexpr std::size_t SLACK = 64;
// A category with a single block type never switches; this count outlasts any meta-block.
constexpr std::uint32_t ENDLESS_BLOCK = 1u << 24;
constexpr unsigned LITERAL_ALPHABET = 256;
constexpr unsigned COMMAND_ALPHABET = 704;
constexpr unsigned BLOCK_COUNT_ALPHABET = 26;
constexpr unsigned LITERAL_CONTEXTS = 64;
constexpr unsigned DISTANCE_CONTEXTS = 4;
constexpr unsigned SHORT_DISTANCE_CODES = 16;
// 16 short codes, at most 15 << 3 = 120 direct codes and at most 48 << 3 = 384 far codes: 520
// entries, the largest alphabet distance_codes_ must index.
constexpr unsigned MAX_DISTANCE_ALPHABET = 16 + 120 + (48 << 3);

// run tests these by pointer identity, so fail must be handed these very constants for the
// truncation and size messages to be chosen.
const char* const TRUNCATED = "truncated";
const char* const TOO_LARGE = "too large";

// One command symbol, decoded: the base and extra-bit count of its insert and copy lengths, and
// whether it reuses the last distance instead of reading a distance code.
struct InsertAndCopy {
    std::uint32_t insert_base;
    std::uint32_t copy_base;
    std::uint8_t insert_bits;
    std::uint8_t copy_bits;
    bool reuses_distance;
};

constexpr std::array<InsertAndCopy, COMMAND_ALPHABET> INSERT_AND_COPY = [] {
    // Each run of 64 symbols pairs 8 insert length codes with 8 copy length codes; these are
    // the first of each eight, by run.
    constexpr std::uint8_t INSERT_CODES[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
    // Example: symbol 200 is run 3, so insert code 0 + ((200 >> 3) & 7) = 1 and copy code 8 + (200
    // & 7) = 8.
    constexpr std::uint8_t COPY_CODES[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
    std::array<InsertAndCopy, COMMAND_ALPHABET> table{};
    for (unsigned symbol = 0; symbol < COMMAND_ALPHABET; ++symbol) {
        const brotli::LengthCode insert =
            brotli::INSERT_LENGTH_CODES[INSERT_CODES[symbol >> 6] + ((symbol >> 3) & 7)];
        const brotli::LengthCode copy =
            brotli::COPY_LENGTH_CODES[COPY_CODES[symbol >> 6] + (symbol & 7)];
        // Only the first 128 symbols carry the implicit last distance.
        table[symbol] = {insert.base, copy.base, insert.extra_bits, copy.extra_bits, symbol < 128};
    }
    return table;
}();

// Per context mode, 256 entries indexed by the last byte and 256 by the one before; the context
// is the two entries OR-ed together.
constexpr std::array<std::array<std::uint8_t, 512>, 4> CONTEXT_LOOKUP = [] {
    std::array<std::array<std::uint8_t, 512>, 4> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Mode 0 uses the last byte's low six bits and mode 1 its high six; their second halves
        // stay zero, so the byte before adds nothing.
        table[0][byte] = static_cast<std::uint8_t>(byte & 0x3f);
        table[1][byte] = static_cast<std::uint8_t>(byte >> 2);
        table[2][byte] = brotli::CONTEXT_LUT0[byte];
        table[2][256 + byte] = brotli::CONTEXT_LUT1[byte];
        // Mode 3 stores the last byte's entry shifted left by three, keeping it apart from the
        // plain entry of the byte before in the OR.
        table[3][byte] = static_cast<std::uint8_t>(brotli::CONTEXT_LUT2[byte] << 3);
        table[3][256 + byte] = brotli::CONTEXT_LUT2[byte];
    }
    return table;
}();

// Ring slot to start from plus a signed delta added to the distance found there.
struct ShortDistance {
    std::uint8_t back;  // 0 = the last distance, 1 = the one before, ...
    std::int8_t delta;
};
// clang-format off
constexpr std::array<ShortDistance, SHORT_DISTANCE_CODES> SHORT_DISTANCES{{
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, -1}, {0, 1}, {0, -2}, {0, 2},
    {0, -3}, {0, 3}, {1, -1}, {1, 1}, {1, -2}, {1, 2}, {1, -3}, {1, 3},
}};
// clang-format on

// Block types and counts of one category (literals, commands or distances) in a meta-block.
struct BlockCategory {
    // Number of block types; below two, no switch codes are present in the stream.
    std::uint32_t types = 1;
    std::uint32_t type = 0;
    // The type before the current one, which switch symbol 0 returns to; one at the start of every
    // meta-block.
    std::uint32_t previous = 1;
    // Symbols left in the current block; reaching zero triggers a switch before the next symbol.
    std::uint32_t count = ENDLESS_BLOCK;
    // Offsets into tables_ of this category's type and count prefix codes, valid only when types
    // is at least two.
    std::uint32_t type_table = 0;
    std::uint32_t count_table = 0;
};

// Copies `length` bytes from `distance` bytes back; may write up to 15 bytes past the end.
inline void copy_match(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    // The caller has checked that distance stays within the decoded output, so src never precedes
    // the buffer.
    const std::uint8_t* src = dst - distance;
    if (distance >= 16) {
        // With sixteen or more bytes between them, each chunk reads only bytes that are already
        // final, so overlapping repeats still come out right.
        for (std::size_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
    } else if (distance == 1) {
        // Distance one repeats a single byte.
        std::memset(dst, src[0], length);
    } else if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else {
        // Below eight, each byte must be written before it is read again, so the copy goes byte by
        // byte.
        for (std::size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
}

inline std::uint32_t read_block_count(const PrefixSlot* table, BitReader& reader) {
    // Block length is the code's base plus its extra bits.
    const brotli::LengthCode code = brotli::BLOCK_COUNT_CODES[decode_symbol(table, reader)];
    return code.base + reader.read(code.extra_bits);
}

// Reads the next block switch command of a category whose current block has run out.
inline void switch_block(BlockCategory& category, const PrefixSlot* tables, BitReader& reader) {
    // A single-type category reads no switch code; its block simply never ends.
    if (category.types < 2) {
        category.count = ENDLESS_BLOCK;
        return;
    }
    const std::uint32_t symbol = decode_symbol(tables + category.type_table, reader);
    // Symbol 0 goes back to the previous type, 1 goes to the next, and any other symbol names type
    // symbol - 2.
    std::uint32_t next = symbol == 0   ? category.previous
                         : symbol == 1 ? category.type + 1
                                       : symbol - 2;
    // Only symbol 1 can overshoot: with three types and current type 2 it gives 3, which wraps to
    // 0.
    if (next >= category.types) next -= category.types;
    category.previous = category.type;
    category.type = next;
    category.count = read_block_count(tables + category.count_table, reader);
}

class Decoder {
  public:
    // One Decoder per stream; it is not reused.
    explicit Decoder(std::span<const std::uint8_t> stream) : reader_(stream) {}

    Result<std::vector<std::uint8_t>> run() {
        // On a failed decode only error_ tells what went wrong; the output is dropped.
        if (!decode_stream()) {
            // Past the end the reader supplies zero bits, which may well look malformed; the
            // real fault is then the missing data.
            if (error_ == TRUNCATED || reader_.overrun()) {
                return make_error("truncated Brotli stream");
            }
            if (error_ == TOO_LARGE) {
                return make_error("Brotli stream decodes to more than 256 MiB");
            }
            return make_error(std::string("corrupt Brotli stream: ") + error_);
        }
        // Drops the slack left behind the last meta-block.
        out_.resize(produced_);
        return std::move(out_);
    }

  private:
    bool fail(const char* text) {
        error_ = text;
        return false;
    }

    bool decode_stream() {
        if (!read_window()) return false;
        for (;;) {
            // A last meta-block whose next bit is set is empty and ends the stream at once.
            const bool last = reader_.read(1) != 0;
            if (last && reader_.read(1) != 0) break;
            // Code 3 marks a metadata block; 0..2 give a length of 4..6 nibbles.
            const unsigned nibbles_code = reader_.read(2);
            if (nibbles_code == 3) {
                if (!skip_metadata()) return false;
                if (last) break;
                continue;
            }
            const unsigned nibbles = nibbles_code + 4;
            const std::uint32_t length = reader_.read(4 * nibbles) + 1;
            // Example: five nibbles holding a length below 0x10001 leave the top nibble zero and
            // are rejected, since four nibbles would do.
            if (nibbles > 4 && ((length - 1) >> (4 * (nibbles - 1))) == 0) {
                return fail("meta-block length has a superfluous zero nibble");
            }
            // Only a meta-block that is not the last carries the stored-data bit.
            const bool uncompressed = !last && reader_.read(1) != 0;
            if (reader_.overrun()) return fail(TRUNCATED);
            // Written as a subtraction so that produced_ + length cannot wrap.
            if (length > MAX_OUTPUT - produced_) return fail(TOO_LARGE);
            // The buffer only grows, keeping earlier meta-blocks' output for backward copies; at
            // least SLACK bytes stay behind the end.
            if (out_.size() < produced_ + length + SLACK) out_.resize(produced_ + length + SLACK);
            if (!(uncompressed ? copy_uncompressed(length) : decode_compressed(length))) {
                return false;
            }
            if (last) break;
        }
        // The stream must end exactly at the input's last byte, with zero padding bits.
        if (!reader_.skip_to_byte_boundary()) return fail("nonzero bits after the last meta-block");
        if (reader_.overrun()) return fail(TRUNCATED);
        if (reader_.byte_position() != reader_.size()) {
            return fail("data after the end of the stream");
        }
        return true;
    }

    bool read_window() {
        // Example: a leading zero bit gives 16; 1 then high 3 gives 20; 1, 0, then low 0 gives 17,
        // and low 2..7 gives 10..15.
        unsigned bits = 16;
        if (reader_.read(1) != 0) {
            const unsigned high = reader_.read(3);
            if (high != 0) {
                bits = 17 + high;
            } else {
                const unsigned low = reader_.read(3);
                // 1 would announce a window beyond 16 MiB, which this format does not have.
                if (low == 1) return fail("invalid window size");
                bits = low == 0 ? 17 : 8 + low;
            }
        }
        // The largest backward distance the window allows: 65520 for 16 bits.
        window_ = (std::size_t{1} << bits) - 16;
        return true;
    }

    bool skip_metadata() {
        if (reader_.read(1) != 0) return fail("reserved bit set in a metadata block");
        const unsigned length_bytes = reader_.read(2);
        std::size_t length = 0;
        if (length_bytes > 0) {
            // Up to three length bytes, read as one 24-bit value.
            const std::uint32_t value = reader_.read(8 * length_bytes);
            if (length_bytes > 1 && (value >> (8 * (length_bytes - 1))) == 0) {
                return fail("metadata length has a superfluous zero byte");
            }
            length = std::size_t{value} + 1;
        }
        if (!reader_.skip_to_byte_boundary()) return fail("nonzero padding before metadata");
        if (reader_.overrun()) return fail(TRUNCATED);
        const std::size_t position = reader_.byte_position();
        // Compared against the bytes left, so position + length cannot wrap; metadata bytes are
        // skipped, never read.
        if (length > reader_.size() - position) return fail(TRUNCATED);
        reader_.seek(position + length);
        return true;
    }

    bool copy_uncompressed(std::uint32_t length) {
        if (!reader_.skip_to_byte_boundary()) return fail("nonzero padding before stored data");
        if (reader_.overrun()) return fail(TRUNCATED);
        const std::size_t position = reader_.byte_position();
        if (length > reader_.size() - position) return fail(TRUNCATED);
        // The resize in decode_stream has already made room for these bytes.
        std::memcpy(out_.data() + produced_, reader_.data() + position, length);
        produced_ += length;
        reader_.seek(position + length);
        return true;
    }

    // 1..256, in the variable-length form used for block type and tree counts.
    std::uint32_t read_count_256() {
        // Example: 1, then 3, then extra bits 5 gives 8 + 1 + 5 = 14; bits 7 with all extra bits
        // set gives 256.
        if (reader_.read(1) == 0) return 1;
        const unsigned bits = reader_.read(3);
        if (bits == 0) return 2;
        return (1u << bits) + 1 + reader_.read(bits);
    }

    // The table is appended to tables_ and kept by offset, because later appends may move that
    // storage.
    bool read_prefix_code(unsigned alphabet_size, std::uint32_t& offset) {
        const brotli::PrefixCodeRead code =
            brotli::read_prefix_code(reader_, alphabet_size, tables_);
        if (code.error != nullptr) return fail(code.error);
        offset = code.offset;
        return true;
    }

    bool read_block_category(BlockCategory& category) {
        // Resets the category so nothing of the previous meta-block survives.
        category = BlockCategory{};
        category.types = read_count_256();
        if (category.types < 2) return true;
        // Two alphabet entries beyond the types hold the previous-type and next-type symbols.
        if (!read_prefix_code(category.types + 2, category.type_table)) return false;
        if (!read_prefix_code(BLOCK_COUNT_ALPHABET, category.count_table)) return false;
        // The first block's length comes right after the two codes, before any symbol.
        category.count = read_block_count(tables_.data() + category.count_table, reader_);
        return true;
    }

    bool read_context_map(std::size_t size, std::vector<std::uint8_t>& map, std::uint32_t& trees) {
        trees = read_count_256();
        // Zero-filled, so a single tree leaves every context on tree 0 and zero runs only need to
        // advance the index.
        map.assign(size, 0);
        if (trees < 2) return true;
        unsigned run_codes = 0;
        if (reader_.read(1) != 0) run_codes = reader_.read(4) + 1;
        // The map's own prefix table is needed only while reading the map; the resize below drops
        // it from tables_.
        const std::size_t scratch = tables_.size();
        std::uint32_t offset = 0;
        if (!read_prefix_code(trees + run_codes, offset)) return false;
        const PrefixSlot* table = tables_.data() + offset;
        for (std::size_t i = 0; i < size;) {
            const std::uint32_t symbol = decode_symbol(table, reader_);
            if (symbol == 0) {
                ++i;
            } else if (symbol <= run_codes) {
                // Example: symbol 3 with extra bits 5 gives a run of 8 + 5 = 13 zeros.
                const std::size_t run = (std::size_t{1} << symbol) + reader_.read(symbol);
                if (run > size - i) return fail("context map run is too long");
                i += run;
            } else {
                // Symbols above the run codes are tree indices offset by run_codes.
                map[i++] = static_cast<std::uint8_t>(symbol - run_codes);
            }
        }
        if (reader_.read(1) != 0) inverse_move_to_front(map);
        tables_.resize(scratch);
        return true;
    }

    // Each value is an index into a recency list; the entry found there becomes the output and
    // moves to the front. Example: 1, 1 gives 1, then 0.
    static void inverse_move_to_front(std::vector<std::uint8_t>& values) {
        std::array<std::uint8_t, 256> order{};
        for (unsigned i = 0; i < 256; ++i) order[i] = static_cast<std::uint8_t>(i);
        for (std::uint8_t& value : values) {
            const std::uint8_t index = value;
            value = order[index];
            // Shifts the first `index` entries up by one, making room at the front.
            std::memmove(order.data() + 1, order.data(), index);
            order[0] = value;
        }
    }

    bool decode_compressed(std::uint32_t length) {
        // Every meta-block reads its own prefix codes, so the tables of the previous one are
        // discarded.
        tables_.clear();
        BlockCategory literal;
        BlockCategory command;
        BlockCategory distance;
        if (!read_block_category(literal) || !read_block_category(command) ||
            !read_block_category(distance)) {
            return false;
        }
        // Postfix bits first, then the direct code count, which is stored shifted by them.
        postfix_bits_ = reader_.read(2);
        direct_codes_ = reader_.read(4) << postfix_bits_;
        context_modes_.resize(literal.types);
        for (std::uint8_t& mode : context_modes_) mode = static_cast<std::uint8_t>(reader_.read(2));

        std::uint32_t literal_tree_count = 0;
        std::uint32_t distance_tree_count = 0;
        if (!read_context_map(LITERAL_CONTEXTS * std::size_t{literal.types}, literal_map_,
                              literal_tree_count) ||
            !read_context_map(DISTANCE_CONTEXTS * std::size_t{distance.types}, distance_map_,
                              distance_tree_count)) {
            return false;
        }
        if (reader_.overrun()) return fail(TRUNCATED);

        // Example: postfix 0 and no direct codes give 16 + 48 = 64 symbols.
        const unsigned distance_alphabet =
            SHORT_DISTANCE_CODES + direct_codes_ + (48u << postfix_bits_);
        // Room for every root table and some second-level ones, so that the storage is not
        // moved table by table as it grows.
        tables_.reserve(tables_.size() +
                        (literal_tree_count + command.types + distance_tree_count) * 2 * 256);
        if (!read_offsets(literal_tree_count, LITERAL_ALPHABET, literal_offsets_) ||
            !read_offsets(command.types, COMMAND_ALPHABET, command_offsets_) ||
            !read_offsets(distance_tree_count, distance_alphabet, distance_offsets_)) {
            return false;
        }
        if (reader_.overrun()) return fail(TRUNCATED);
        // Distance extra bits depend on this meta-block's postfix and direct settings, so the
        // table is rebuilt each time.
        prepare_distance_codes(distance_alphabet);

        // A type whose 64 contexts all map to one tree lets the literal loop skip the context
        // lookup.
        literal_single_tree_.resize(literal.types);
        for (std::uint32_t type = 0; type < literal.types; ++type) {
            const std::uint8_t* row = literal_map_.data() + LITERAL_CONTEXTS * type;
            literal_single_tree_[type] = std::all_of(
                row, row + LITERAL_CONTEXTS, [&](std::uint8_t tree) { return tree == row[0]; });
        }
        return decode_commands(length, literal, command, distance);
    }

    bool read_offsets(std::uint32_t count, unsigned alphabet_size,
                      std::vector<std::uint32_t>& offsets) {
        offsets.resize(count);
        for (std::uint32_t& offset : offsets) {
            if (!read_prefix_code(alphabet_size, offset)) return false;
        }
        return true;
    }

    void prepare_distance_codes(unsigned alphabet_size) {
        const unsigned first = SHORT_DISTANCE_CODES + direct_codes_;
        const unsigned postfix_mask = (1u << postfix_bits_) - 1;
        for (unsigned code = first; code < alphabet_size; ++code) {
            const unsigned index = code - first;
            const unsigned extra_bits = 1 + (index >> (postfix_bits_ + 1));
            const unsigned high = index >> postfix_bits_;
            // Example with postfix 0 and no direct codes: code 16 has one extra bit and base 1, so
            // distances 1..2; code 17 has offset (3 << 1) - 4 = 2 and base 3, so 3..4.
            const std::uint32_t offset = ((2u + (high & 1)) << extra_bits) - 4;
            distance_codes_[code] = {
                (offset << postfix_bits_) + (index & postfix_mask) + direct_codes_ + 1,
                static_cast<std::uint8_t>(extra_bits)};
        }
    }

    // The command loop works on local copies of the reader and the distance ring: every literal is
    // stored through a byte pointer, which could alias members and would force reloads.
    bool decode_commands(std::uint32_t length, BlockCategory literal, BlockCategory command,
                         BlockCategory distance) {
        // The copies are written back even after a failure, so that run can still see an overrun.
        BitReader reader = reader_;
        std::array<std::uint32_t, 4> distances = distances_;
        std::uint32_t distance_count = distance_count_;
        const bool ok =
            run_commands(length, literal, command, distance, reader, distances, distance_count);
        reader_ = reader;
        distances_ = distances;
        distance_count_ = distance_count;
        // run_commands returns true when it stops at an overrun, so the overrun is turned into a
        // truncation error here.
        if (ok && reader_.overrun()) return fail(TRUNCATED);
        // produced_ grows only after a whole meta-block has decoded.
        if (ok) produced_ += length;
        return ok;
    }

    // Inlined into decode_commands, so that the reader stays a local whose address never
    // escapes and can live in registers.
    [[gnu::always_inline]] bool run_commands(std::uint32_t length, BlockCategory& literal,
                                             BlockCategory& command, BlockCategory& distance,
                                             BitReader& reader,
                                             std::array<std::uint32_t, 4>& distances,
                                             std::uint32_t& distance_count) {
        const PrefixSlot* const tables = tables_.data();
        // tables_ no longer grows within this meta-block, so the literal tree pointers stay valid
        // through the loop.
        literal_trees_.resize(literal_offsets_.size());
        for (std::size_t i = 0; i < literal_offsets_.size(); ++i) {
            literal_trees_[i] = tables + literal_offsets_[i];
        }
        const PrefixSlot* const* const literal_trees = literal_trees_.data();
        const std::uint32_t* const command_offsets = command_offsets_.data();
        const std::uint32_t* const distance_offsets = distance_offsets_.data();
        const std::uint8_t* const distance_map = distance_map_.data();
        const brotli::LengthCode* const distance_codes = distance_codes_.data();
        const unsigned postfix_bits = postfix_bits_;
        const unsigned direct_end = SHORT_DISTANCE_CODES + direct_codes_;
        const std::size_t window = window_;
        // out_ is not resized inside the loop, so this pointer stays valid.
        std::uint8_t* const out = out_.data();
        std::size_t pos = produced_;
        const std::size_t end = produced_ + length;

        const std::uint8_t* literal_row = nullptr;
        const std::uint8_t* context = nullptr;
        const PrefixSlot* literal_table = nullptr;
        bool single_tree = false;
        // Runs whenever the literal block type changes, refreshing the type's map row, context
        // mode and single-tree flag.
        auto select_literal_block = [&] {
            literal_row = literal_map_.data() + LITERAL_CONTEXTS * literal.type;
            context = CONTEXT_LOOKUP[context_modes_[literal.type]].data();
            single_tree = literal_single_tree_[literal.type] != 0;
            // Used only when every context of this type maps to the same tree, which is then tree
            // row[0].
            literal_table = literal_trees[literal_row[0]];
        };
        select_literal_block();

        while (pos < end) {
            if (command.count == 0) switch_block(command, tables, reader);
            --command.count;
            const InsertAndCopy& code =
                INSERT_AND_COPY[decode_symbol(tables + command_offsets[command.type], reader)];
            // One refill ahead of both extra-bit reads.
            reader.ensure(48);
            std::uint32_t insert = code.insert_base + reader.read(code.insert_bits);
            const std::uint32_t copy = code.copy_base + reader.read(code.copy_bits);
            // Checked before any literal is written, so the literal loop needs no bounds test.
            if (insert > end - pos) return fail("literals run past the end of a meta-block");

            if (insert > 0) {
                // The two bytes before pos feed the literal context; zero before the first output
                // byte.
                std::uint8_t p1 = pos > 0 ? out[pos - 1] : 0;
                std::uint8_t p2 = pos > 1 ? out[pos - 2] : 0;
                do {
                    if (literal.count == 0) {
                        switch_block(literal, tables, reader);
                        select_literal_block();
                    }
                    // A run never crosses the current literal block, so the block type stays fixed
                    // inside it.
                    std::uint32_t run = std::min(insert, literal.count);
                    literal.count -= run;
                    insert -= run;
                    if (single_tree) {
                        for (; run > 0; --run) {
                            out[pos++] =
                                static_cast<std::uint8_t>(decode_symbol(literal_table, reader));
                        }
                        // The single-tree loop does not track the previous bytes, so they are
                        // reloaded from the output for the next run.
                        p1 = out[pos - 1];
                        p2 = pos > 1 ? out[pos - 2] : 0;
                    } else {
                        for (; run > 0; --run) {
                            // The two lookups OR to a context 0..63, which the type's map row
                            // turns into a tree.
                            const std::uint8_t tree = literal_row[context[p1] | context[256 + p2]];
                            const auto byte = static_cast<std::uint8_t>(
                                decode_symbol(literal_trees[tree], reader));
                            out[pos++] = byte;
                            p2 = p1;
                            p1 = byte;
                        }
                    }
                } while (insert > 0);
                // A meta-block may end right after its literals; the command's copy length is then
                // unused.
                if (pos == end) break;
            }
            // Past the end of the input the reader yields zeros; stop before they turn into data.
            if (reader.overrun()) return true;

            std::uint32_t backward;
            bool remember = false;
            // The implicit last distance is neither read nor pushed onto the ring again.
            if (code.reuses_distance) {
                backward = distances[(distance_count - 1) & 3];
            } else {
                if (distance.count == 0) switch_block(distance, tables, reader);
                --distance.count;
                // Copy length 2 selects distance context 0, 3 selects 1, 4 selects 2, and anything
                // longer selects 3.
                const unsigned distance_context = copy > 4 ? 3 : copy - 2;
                const std::uint8_t tree =
                    distance_map[DISTANCE_CONTEXTS * distance.type + distance_context];
                const std::uint32_t symbol = decode_symbol(tables + distance_offsets[tree], reader);
                // Example: symbol 4 is the last distance minus one. Symbol 0 repeats the last
                // distance exactly and is not pushed again.
                if (symbol < SHORT_DISTANCE_CODES) {
                    const ShortDistance& short_code = SHORT_DISTANCES[symbol];
                    const std::int64_t value =
                        std::int64_t{distances[(distance_count - 1 - short_code.back) & 3]} +
                        short_code.delta;
                    if (value <= 0) return fail("distance is not positive");
                    backward = static_cast<std::uint32_t>(value);
                    remember = symbol != 0;
                } else if (symbol < direct_end) {
                    // Direct codes map straight to distances: symbol 16 is distance 1.
                    backward = symbol - (SHORT_DISTANCE_CODES - 1);
                    remember = true;
                } else {
                    const brotli::LengthCode& far = distance_codes[symbol];
                    backward = far.base + (reader.read(far.extra_bits) << postfix_bits);
                    remember = true;
                }
            }

            // A copy may reach back no further than the output so far or the window, whichever is
            // nearer.
            const std::size_t max_distance = std::min(pos, window);
            if (backward > max_distance) {
                // Beyond the data decoded so far: a word of the static dictionary.
                if (copy < brotli::MIN_WORD_LENGTH || copy > brotli::MAX_WORD_LENGTH) {
                    return fail("invalid dictionary word length");
                }
                // Example: max_distance 100 and backward 105 give word 4; with 10 size bits, word
                // 2049 would be transform 2, index 1.
                const std::size_t word_id = backward - max_distance - 1;
                const unsigned size_bits = brotli::DICTIONARY_SIZE_BITS[copy];
                const std::size_t transform = word_id >> size_bits;
                if (transform >= brotli::TRANSFORM_COUNT)
                    return fail("invalid dictionary reference");
                const auto index = static_cast<std::uint32_t>(word_id & ((1u << size_bits) - 1));
                // The word is written straight into the output before its length is checked; SLACK
                // keeps that write inside the buffer.
                const std::size_t written = brotli::transform_dictionary_word(
                    out + pos, copy, index, static_cast<std::uint32_t>(transform));
                if (written > end - pos)
                    return fail("dictionary word runs past the end of a meta-block");
                // Dictionary references are not recorded in the distance ring.
                pos += written;
            } else {
                // The distance enters the ring before the copy-length check; a failing check ends
                // decoding anyway.
                if (remember) distances[distance_count++ & 3] = backward;
                if (copy > end - pos) return fail("copy runs past the end of a meta-block");
                // May write up to 15 bytes past pos + copy, which lands in SLACK or is later
                // overwritten.
                copy_match(out + pos, backward, copy);
                pos += copy;
            }
        }
        return true;
    }

    BitReader reader_;
    std::vector<std::uint8_t> out_;
    // Bytes of out_ that hold decoded data; the rest is slack.
    std::size_t produced_ = 0;
    // Largest backward distance allowed, from the stream header.
    std::size_t window_ = 0;
    // Points at a string literal of this file or a message from the prefix code reader.
    const char* error_ = nullptr;

    // Last four distances, the most recent at distance_count_ - 1.
    std::array<std::uint32_t, 4> distances_{16, 15, 11, 4};
    // Starting at four makes index 3, holding 4, the most recent distance, followed by 11, 15 and
    // 16.
    std::uint32_t distance_count_ = 4;

    // Per meta-block.
    std::vector<PrefixSlot> tables_;
    std::vector<std::uint32_t> literal_offsets_;
    std::vector<std::uint32_t> command_offsets_;
    std::vector<std::uint32_t> distance_offsets_;
    // Literal tree pointers resolved from literal_offsets_ at the start of each meta-block's
    // command loop.
    std::vector<const PrefixSlot*> literal_trees_;
    std::vector<std::uint8_t> literal_map_;
    std::vector<std::uint8_t> distance_map_;
    std::vector<std::uint8_t> context_modes_;
    std::vector<std::uint8_t> literal_single_tree_;
    unsigned postfix_bits_ = 0;
    unsigned direct_codes_ = 0;
    // Base and extra-bit count per distance symbol; only symbols from the end of the direct codes
    // up are filled.
    std::array<brotli::LengthCode, MAX_DISTANCE_ALPHABET> distance_codes_{};
};

}  // namespace

// Each call builds a fresh Decoder, so no state is carried between streams.
Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    return Decoder(stream).run();
}

}  // namespace corvane
