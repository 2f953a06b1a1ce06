/*
 * Tests the Brotli decoder against reference streams with known output, against streams written
 * bit by bit with the shared sample writer, and against damaged input. CraftedBlock and
 * write_block lay out one compressed meta-block whose prefix codes name single symbols, so a test
 * picks the commands and distances and writes only their extra bits in body. stream_of,
 * write_stored, write_metadata and write_end build whole streams around such blocks. Malformed
 * cases expect an error containing a given phrase and no line feed, truncations must give exactly
 * the TRUNCATED text, and damaged streams are compared with the system library's decoder when it
 * is available.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brotli/brotli_decoder.hpp"
#include "brotli/brotli_format.hpp"
#include "card/asset_table.hpp"
#include "support/brotli_samples.hpp"
#include "support/brotli_stream_writer.hpp"
#include "tools/crc32.hpp"
#include "unit/brotli_reference.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using brotli_samples::BitWriter;
using brotli_samples::write_meta_block_length;
using brotli_samples::write_simple_code;
using brotli_samples::write_window_bits;

// Truncated prefixes are compared against this whole string rather than a part of it.
const std::string TRUNCATED = "truncated Brotli stream";

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A compressed meta-block with one block type per category and prefix codes in their short
// form; with single-symbol codes the commands in `body` are nothing but their extra bits.
struct CraftedBlock {
    // Defaults: block length 1, command symbol 128, distance symbol 16, and literals coded by the
    // lone symbol 'a'.
    std::uint32_t length = 1;
    unsigned postfix_bits = 0;
    unsigned direct_field = 0;
    // A single 0 bit selects one literal prefix code, so no context map follows.
    std::function<void(BitWriter&)> literal_map = [](BitWriter& out) { out.bits(0, 1); };
    std::function<void(BitWriter&)> literal_codes = [](BitWriter& out) {
        write_simple_code(out, {'a'}, 8);
    };
    std::vector<std::uint32_t> commands{128};
    std::vector<std::uint32_t> distances{16};
    std::function<void(BitWriter&)> body = [](BitWriter&) {};
};

// Fields go in header order: length, the not-stored bit only for a block that is not last,
// block-type counts, distance postfix and direct fields, context mode, literal map, the
// distance-code count, then the three prefix codes and the body.
void write_block(BitWriter& out, const CraftedBlock& block, bool last) {
    write_meta_block_length(out, last, block.length);
    if (!last) out.bits(0, 1);  // not stored
    out.bits(0, 3);             // one block type of literals, commands and distances
    out.bits(block.postfix_bits, 2);
    out.bits(block.direct_field, 4);
    out.bits(0, 2);  // context mode
    block.literal_map(out);
    out.bits(0, 1);  // one distance prefix code
    block.literal_codes(out);
    write_simple_code(out, block.commands, 10);
    // The alphabet is 16 + NDIRECT + (48 << NPOSTFIX), and symbols are written in the bits that
    // size minus one needs: with the defaults 64 symbols take 6 bits, and with direct_field 1, 65
    // symbols take 7.
    const unsigned distance_alphabet =
        16 + (block.direct_field << block.postfix_bits) + (48u << block.postfix_bits);
    write_simple_code(out, block.distances,
                      static_cast<unsigned>(std::bit_width(distance_alphabet - 1)));
    block.body(out);
}

// A 16-bit window followed by one last block.
Bytes crafted_stream(const CraftedBlock& block) {
    BitWriter out;
    write_window_bits(out, 16);
    write_block(out, block, true);
    return out.bytes();
}

void write_stored(BitWriter& out, std::string_view data) {
    write_meta_block_length(out, false, static_cast<std::uint32_t>(data.size()));
    // The set bit marks the block as stored, so the bytes follow as they are.
    out.bits(1, 1);
    out.raw(bytes_of(data));
}

// Metadata length is written as size - 1 in one byte, so this helper covers no data or 1 to 256
// bytes.
void write_metadata(BitWriter& out, std::string_view data, bool last) {
    out.bits(last ? 1 : 0, 1);
    if (last) out.bits(0, 1);
    out.bits(3, 2);  // no data length: metadata
    out.bits(0, 1);
    if (data.empty()) {
        out.bits(0, 2);
    } else {
        out.bits(1, 2);
        out.bits(data.size() - 1, 8);
    }
    out.raw(bytes_of(data));
}

void write_end(BitWriter& out) {
    // The two set bits make a last, empty meta-block, which ends the stream.
    out.bits(3, 2);
}

Bytes stream_of(const std::function<void(BitWriter&)>& write) {
    BitWriter out;
    write(out);
    return out.bytes();
}

// An unknown label fails the test and returns an empty static stream.
const brotli_reference::ReferenceStream& reference(const std::string& label) {
    for (const auto& stream : brotli_reference::reference_streams()) {
        if (stream.label == label) return stream;
    }
    ADD_FAILURE() << "no reference stream " << label;
    static const brotli_reference::ReferenceStream none;
    return none;
}

TEST(BrotliDecoder, DecodesEveryReferenceStreamExactly) {
    const auto& streams = brotli_reference::reference_streams();
    ASSERT_FALSE(streams.empty());
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.label);
        ASSERT_FALSE(stream.stream.empty());
        const Result<Bytes> decoded = brotli_decode(stream.stream);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // Sizes are compared first so a length mismatch gives a short message rather than two
        // buffers.
        ASSERT_EQ(decoded.value().size(), stream.expected.size());
        EXPECT_TRUE(decoded.value() == stream.expected) << "decoded bytes differ";
    }
}

TEST(BrotliDecoder, DecodesHandWrittenStreams) {
    struct Case {
        std::string name;
        Bytes stream;
        std::string expected;
    };
    std::vector<Case> cases;
    // Every window size from 10 to 24 bits must decode an empty stream to nothing.
    for (unsigned window_bits = 10; window_bits <= 24; ++window_bits) {
        cases.push_back({"empty stream with a window of " + std::to_string(window_bits) + " bits",
                         stream_of([&](BitWriter& out) {
                             write_window_bits(out, window_bits);
                             write_end(out);
                         }),
                         ""});
    }
    cases.push_back({"stored blocks", stream_of([](BitWriter& out) {
                         write_window_bits(out, 22);
                         write_stored(out, "Hello, ");
                         write_stored(out, "world");
                         write_end(out);
                     }),
                     "Hello, world"});
    // Metadata blocks, empty or not, add no output between the stored blocks.
    cases.push_back({"metadata blocks are skipped", stream_of([](BitWriter& out) {
                         write_window_bits(out, 22);
                         write_metadata(out, "not part of the data", false);
                         write_stored(out, "kept");
                         write_metadata(out, "", false);
                         write_end(out);
                     }),
                     "kept"});
    // A last metadata block may end the stream without an empty end block after it.
    cases.push_back({"a last metadata block ends the stream", stream_of([](BitWriter& out) {
                         write_window_bits(out, 22);
                         write_stored(out, "kept");
                         write_metadata(out, "trailer", true);
                     }),
                     "kept"});
    // A copy at distance 6 reaches across the block boundary into the stored bytes, doubling them
    // to twelve.
    cases.push_back({"a copy reaches back into a stored block", stream_of([](BitWriter& out) {
                         write_window_bits(out, 16);
                         write_stored(out, "abcdef");
                         CraftedBlock block;
                         block.length = 6;
                         block.commands = {132};  // insert nothing, copy 6
                         const auto distance = brotli_samples::far_distance_code(6);
                         block.distances = {distance.symbol};
                         block.body = [=](BitWriter& body) {
                             body.bits(distance.extra, distance.extra_bits);
                         };
                         write_block(out, block, true);
                     }),
                     "abcdefabcdef"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Bytes> decoded = brotli_decode(c.stream);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(std::string(decoded.value().begin(), decoded.value().end()), c.expected);
    }
}

TEST(BrotliDecoder, RejectsMalformedStreams) {
    struct Case {
        std::string name;
        Bytes stream;
        std::string error;  // a part of the error text
    };
    // The stored-block case cuts two bytes off this stream, and the trailing case adds a zero byte
    // to it.
    const Bytes valid = stream_of([](BitWriter& out) {
        write_window_bits(out, 22);
        write_stored(out, "abc");
        write_end(out);
    });
    Bytes trailing = valid;
    trailing.push_back(0);

    std::vector<Case> cases{
        {"no input", {}, TRUNCATED},
        {"window field reserved for larger windows", stream_of([](BitWriter& out) {
             out.bits(0b0010001, 7);
             write_end(out);
         }),
         "invalid window size"},
        {"no last meta-block", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             write_stored(out, "abc");
         }),
         TRUNCATED},
        {"stored block longer than the input", Bytes(valid.begin(), valid.end() - 2), TRUNCATED},
        {"metadata longer than the input", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             out.bits(0, 1);
             out.bits(3, 2);
             out.bits(0, 1);
             out.bits(1, 2);
             out.bits(200, 8);
             out.raw(bytes_of("short"));
         }),
         TRUNCATED},
        {"reserved metadata bit", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             out.bits(0, 1);
             out.bits(3, 2);
             out.bits(1, 1);
             out.bits(0, 2);
             write_end(out);
         }),
         "reserved bit"},
        {"metadata length with a zero top byte", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             out.bits(0, 1);
             out.bits(3, 2);
             out.bits(0, 1);
             out.bits(2, 2);
             out.bits(4, 16);
             out.raw(bytes_of("12345"));
             write_end(out);
         }),
         "superfluous zero byte"},
        {"block length with a zero top nibble", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             out.bits(0, 1);
             out.bits(1, 2);  // five nibbles
             out.bits(2, 20);
             out.bits(1, 1);
             out.raw(bytes_of("abc"));
             write_end(out);
         }),
         "superfluous zero nibble"},
        {"padding bit set before stored data", stream_of([](BitWriter& out) {
             write_window_bits(out, 16);  // leaves three bits of padding
             write_meta_block_length(out, false, 3);
             out.bits(1, 1);
             // This second set bit lands in the padding before the stored bytes.
             out.bits(1, 1);
             out.raw(bytes_of("abc"));
             write_end(out);
         }),
         "nonzero padding"},
        {"padding bit set before metadata", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             out.bits(0, 1);
             out.bits(3, 2);
             out.bits(0, 1);
             out.bits(0, 2);
             // A set bit in the padding after the empty metadata header.
             out.bits(1, 1);
             out.pad_to_byte();
             write_end(out);
         }),
         "nonzero padding"},
        {"bit set after the last meta-block", stream_of([](BitWriter& out) {
             write_window_bits(out, 22);
             write_end(out);
             // Bits after the last meta-block up to the end of its byte must be zero.
             out.bits(1, 1);
         }),
         "after the last meta-block"},
        {"bytes after the end of the stream", trailing, "data after the end"},
        {"prefix code symbol beyond its alphabet", crafted_stream([] {
             CraftedBlock block;
             // Symbol 1000 fits the 10 bits written but lies beyond the 704-symbol command
             // alphabet.
             block.commands = {1000};
             return block;
         }()),
         "out of range"},
        {"prefix code naming a symbol twice", crafted_stream([] {
             CraftedBlock block;
             // A two-symbol simple code that lists 'a' twice.
             block.literal_codes = [](BitWriter& out) { write_simple_code(out, {'a', 'a'}, 8); };
             return block;
         }()),
         "repeats a symbol"},
        {"oversubscribed code length code", crafted_stream([] {
             CraftedBlock block;
             block.literal_codes = [](BitWriter& out) {
                 // Lengths 2, 1 and 1 give 1/4 + 1/2 + 1/2 = 1.25 of the code space, more than a
                 // whole code.
                 out.bits(0, 2);
                 out.bits(3, 3);  // length 2
                 out.bits(7, 4);  // length 1
                 out.bits(7, 4);  // length 1: one too many
             };
             return block;
         }()),
         "invalid code length code"},
        {"incomplete prefix code", crafted_stream([] {
             CraftedBlock block;
             block.literal_codes = [](BitWriter& out) {
                 // Code length code: symbols 1 and 0, one bit each; then one literal of
                 // length 1 and nothing else.
                 out.bits(0, 2);
                 out.bits(7, 4);
                 out.bits(0, 6);
                 out.bits(7, 4);
                 out.code(1, 1);
                 // One length-1 code fills only half the code space.
                 for (int i = 1; i < 256; ++i) out.code(0, 1);
             };
             return block;
         }()),
         "incomplete or oversubscribed"},
        {"code length repeats beyond the alphabet", crafted_stream([] {
             CraftedBlock block;
             block.literal_codes = [](BitWriter& out) {
                 // Code length code: symbols 1 and 17, one bit each; then zero runs of 10, 74
                 // and 586 in a row.
                 out.bits(0, 2);
                 // The runs total 10 + 74 + 586 = 670 zeros, far past the 256 literals.
                 out.bits(7, 4);
                 out.bits(0, 10);
                 out.bits(7, 4);
                 for (int i = 0; i < 3; ++i) {
                     out.code(1, 1);
                     out.bits(7, 3);
                 }
             };
             return block;
         }()),
         "overflow the alphabet"},
        {"context map run longer than the map", crafted_stream([] {
             CraftedBlock block;
             block.literal_map = [](BitWriter& out) {
                 out.bits(1, 1);  // two literal prefix codes
                 out.bits(0, 3);
                 out.bits(1, 1);  // zero runs coded up to 1 << 5
                 out.bits(4, 4);
                 write_simple_code(out, {5}, 3);
                 // With one block type the map has 64 entries, so 63 zeros leave one and the next
                 // run of 32 overflows.
                 out.bits(31, 5);  // 63 zeros
                 out.bits(0, 5);   // 32 more: one too many
             };
             block.literal_codes = [](BitWriter& out) {
                 write_simple_code(out, {'a'}, 8);
                 write_simple_code(out, {'b'}, 8);
             };
             return block;
         }()),
         "context map run"},
        {"literals beyond the block length", crafted_stream([] {
             CraftedBlock block;
             block.length = 2;
             // A block of 2 bytes cannot hold three inserted literals.
             block.commands = {152};  // insert 3
             return block;
         }()),
         "literals run past"},
        {"copy beyond the block length", crafted_stream([] {
             CraftedBlock block;
             block.length = 4;
             block.commands = {141};  // insert 1, copy 7
             // The 1 + 7 = 8 bytes do not fit a block of 4.
             block.body = [](BitWriter& out) { out.bits(0, 1); };
             return block;
         }()),
         "copy runs past"},
        {"distance code resolving to zero", crafted_stream([] {
             CraftedBlock block;
             block.length = 10;
             block.direct_field = 1;       // distance symbol 16 means 1
             block.commands = {128, 136};  // copy 2; insert 1 and copy 2
             block.distances = {8, 16};    // last distance - 3; 1
             block.body = [](BitWriter& out) {
                 out.code(1, 1);
                 out.code(1, 1);
                 out.code(0, 1);
                 out.code(0, 1);
             };
             return block;
         }()),
         "not positive"},
        {"dictionary reference of three bytes", crafted_stream([] {
             CraftedBlock block;
             block.length = 5;
             // With nothing written yet, a copy of 3 reaches past the output into the dictionary,
             // whose words are 4 to 24 bytes long.
             block.commands = {129};  // copy 3
             block.body = [](BitWriter& out) { out.bits(0, 1); };
             return block;
         }()),
         "dictionary word length"},
        {"dictionary transform beyond the list", crafted_stream([] {
             CraftedBlock block;
             block.length = 20;
             block.commands = {130};  // copy 4
             // With nothing written yet, this distance gives a four-byte word offset whose high
             // part, 121, is one past the last of the 121 transforms.
             const auto distance = brotli_samples::far_distance_code((121u << 10) + 1);
             block.distances = {distance.symbol};
             block.body = [=](BitWriter& out) { out.bits(distance.extra, distance.extra_bits); };
             return block;
         }()),
         "invalid dictionary reference"},
        {"dictionary word beyond the block length", crafted_stream([] {
             CraftedBlock block;
             block.length = 3;
             // A four-byte word against a block of 3.
             block.commands = {130};
             block.body = [](BitWriter& out) { out.bits(0, 1); };
             return block;
         }()),
         "dictionary word runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Bytes> decoded = brotli_decode(c.stream);
        ASSERT_FALSE(decoded.ok());
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
        // Error texts must stay on one line.
        EXPECT_EQ(decoded.error().find('\n'), std::string::npos);
    }
}

TEST(BrotliDecoder, StopsBeyond256MiBOfOutput) {
    // Seventeen blocks of 16 MiB, each a single run: a few dozen bytes that would expand to
    // 272 MiB.
    const Bytes stream = stream_of([](BitWriter& out) {
        write_window_bits(out, 24);
        for (int i = 0; i < 17; ++i) {
            CraftedBlock block;
            block.length = 1u << 24;
            if (i == 0) {
                // 1 literal + 2118 + (2^24 - 1 - 2118) copied bytes fill the first block to
                // exactly 2^24; later blocks copy 2118 + (2^24 - 2118) with no literal.
                block.commands = {399};  // insert 1, then copy 2118 plus 24 extra bits
                block.body = [](BitWriter& body) {
                    body.bits((1u << 24) - 1 - 2118, 24);
                    body.bits(0, 1);
                };
            } else {
                block.commands = {391};  // copy 2118 plus 24 extra bits
                block.body = [](BitWriter& body) {
                    body.bits((1u << 24) - 2118, 24);
                    body.bits(0, 1);
                };
            }
            write_block(out, block, false);
        }
        write_end(out);
    });
    const Result<Bytes> decoded = brotli_decode(stream);
    ASSERT_FALSE(decoded.ok());
    // Sixteen full blocks reach 256 MiB, and the seventeenth would cross it.
    EXPECT_NE(decoded.error().find("256 MiB"), std::string::npos) << decoded.error();
}

TEST(BrotliDecoder, RejectsEveryTruncation) {
    for (const std::string label : {"one byte q0 w22", "utf8 text q0 w22", "runs q1 w10",
                                    "utf8 text q5 w22", "markup q11 w22", "random q2 w22"}) {
        SCOPED_TRACE(label);
        const Bytes& stream = reference(label).stream;
        ASSERT_FALSE(stream.empty());
        // Every length short of the full stream, from zero bytes up, must fail as truncated and
        // never succeed or fail another way.
        for (std::size_t size = 0; size < stream.size(); ++size) {
            const Result<Bytes> decoded =
                brotli_decode(std::span<const std::uint8_t>(stream.data(), size));
            ASSERT_FALSE(decoded.ok()) << "prefix of " << size << " bytes accepted";
            ASSERT_EQ(decoded.error(), TRUNCATED) << "prefix of " << size << " bytes";
        }
    }
}

// Every flipped bit of a few streams, and random damage to more of them: the decoder must come
// back every time, and where the system library is at hand it must accept exactly what the
// library accepts, with the same output.
TEST(BrotliDecoder, SurvivesDamagedStreams) {
    const brotli_reference::ReferenceDecoder library = brotli_reference::reference_decoder();
    auto check = [&](const Bytes& damaged, const std::string& what) {
        const Result<Bytes> decoded = brotli_decode(damaged);
        // Without the library the decoder still runs on every damaged stream, so a crash or hang
        // shows, but nothing is compared.
        if (library == nullptr) return;
        const auto expected = library(damaged);
        ASSERT_EQ(decoded.ok(), expected.has_value())
            << what << (decoded.ok() ? "" : ": " + decoded.error());
        if (expected) {
            ASSERT_TRUE(decoded.value() == *expected) << what << ": output differs";
        }
    };
    for (const std::string label : {"one byte q11 w22", "runs q4 w10", "utf8 text q1 w22",
                                    "markup q11 w22", "random q11 w22"}) {
        SCOPED_TRACE(label);
        const Bytes& stream = reference(label).stream;
        // Streams over 2000 bytes flip only every seventh bit to keep the run short.
        const std::size_t step = stream.size() > 2000 ? 7 : 1;
        for (std::size_t bit = 0; bit < stream.size() * 8; bit += step) {
            Bytes damaged = stream;
            // For example bit 13 flips bit 5 of byte 1.
            damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (1u << (bit % 8)));
            check(damaged, "bit " + std::to_string(bit) + " flipped");
        }
    }
    // A fixed seed makes the random damage the same on every run.
    brotli_samples::SampleRandom random(2024);
    for (const auto& reference_stream : brotli_reference::reference_streams()) {
        SCOPED_TRACE(reference_stream.label);
        for (int round = 0; round < 8; ++round) {
            Bytes damaged = reference_stream.stream;
            for (std::uint32_t n = 1 + random.below(4); n > 0; --n) {
                damaged[random.below(damaged.size())] = static_cast<std::uint8_t>(random.next());
            }
            check(damaged, "round " + std::to_string(round));
        }
    }
}

TEST(BrotliDecoder, FormatTablesMatchTheirPublishedCheckValues) {
    // Each transform is written as prefix, a zero, its kind byte, suffix and a zero, so the
    // checksum covers both the strings and where they end.
    Bytes transforms;
    for (const brotli::Transform& transform : brotli::TRANSFORMS) {
        transforms.insert(transforms.end(), transform.prefix.begin(), transform.prefix.end());
        transforms.push_back(0);
        transforms.push_back(static_cast<std::uint8_t>(transform.kind));
        transforms.insert(transforms.end(), transform.suffix.begin(), transform.suffix.end());
        transforms.push_back(0);
    }
    // The check value covers every byte over the table's own length, so a missing, extra or
    // changed entry each shows.
    struct Case {
        std::string name;
        const std::uint8_t* data;
        std::size_t size;
        std::uint32_t expected_crc;
    };
    const Case cases[] = {
        {"static dictionary", brotli::DICTIONARY, brotli::DICTIONARY_SIZE, 0x5136cb04},
        {"word transforms", transforms.data(), transforms.size(), 0x3d965f81},
        {"context table 0", brotli::CONTEXT_LUT0.data(), brotli::CONTEXT_LUT0.size(), 0x8e91efb7},
        {"context table 1", brotli::CONTEXT_LUT1.data(), brotli::CONTEXT_LUT1.size(), 0xd01a32f4},
        {"context table 2", brotli::CONTEXT_LUT2.data(), brotli::CONTEXT_LUT2.size(), 0x0dd7a0d6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::crc32(c.data, c.size), c.expected_crc);
    }
}

TEST(BrotliDecoder, DecodesEveryStoredAsset) {
    // Skipped rather than passed while the table holds nothing.
    if (ASSET_TABLE.entries.empty()) GTEST_SKIP() << "the asset table is still empty";
    const brotli_reference::ReferenceDecoder library = brotli_reference::reference_decoder();
    for (const AssetEntry& entry : ASSET_TABLE.entries) {
        SCOPED_TRACE(std::string(entry.key));
        const Result<Bytes> decoded = brotli_decode(entry.stored);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        if (library != nullptr) {
            // Where the library is present, its output for each asset must match the decoder's.
            EXPECT_TRUE(library(entry.stored) == decoded.value());
        }
    }
}

}  // namespace
}  // namespace corvane
