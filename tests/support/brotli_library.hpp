#pragma once

// Thin helpers over the system's Brotli library (libbrotlienc, libbrotlidec): the reference that
// our own decoder is compared with, natively and when the Windows test corpus is made.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/brotli_samples.hpp"
#include "support/brotli_stream_writer.hpp"

namespace corvane::brotli_library {

inline std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input, int quality,
                                          int window_bits, int mode) {
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0) size = 64;
    std::vector<std::uint8_t> out(size);
    const auto encoder_mode = mode == 1   ? BROTLI_MODE_TEXT
                              : mode == 2 ? BROTLI_MODE_FONT
                                          : BROTLI_MODE_GENERIC;
    if (BrotliEncoderCompress(quality, window_bits, encoder_mode, input.size(), input.data(), &size,
                              out.data()) == BROTLI_FALSE) {
        return {};
    }
    out.resize(size);
    return out;
}

struct StreamDecode {
    std::vector<std::uint8_t> output;
    BrotliDecoderResult result;
    std::size_t unused_input;
};

// Decodes as far as the input allows; stops beyond `limit` output bytes.
inline StreamDecode decode_stream(std::span<const std::uint8_t> stream, std::size_t limit) {
    StreamDecode decoded{{}, BROTLI_DECODER_RESULT_ERROR, 0};
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return decoded;
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        decoded.result = BrotliDecoderDecompressStream(state, &available_in, &next_in,
                                                       &available_out, &next_out, nullptr);
        decoded.output.insert(decoded.output.end(), chunk.data(), next_out);
        if (decoded.result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        if (decoded.output.size() > limit) {
            decoded.result = BROTLI_DECODER_RESULT_ERROR;
            break;
        }
    }
    decoded.unused_input = available_in;
    BrotliDecoderDestroyInstance(state);
    return decoded;
}

// The library's verdict on a whole stream: its output, or nothing when it rejects the stream.
// Bytes after the end of the stream count as a rejection, as they do for our decoder, and so
// does output beyond our decoder's limit of 256 MiB.
inline std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
    StreamDecode decoded = decode_stream(stream, std::size_t{256} << 20);
    if (decoded.result != BROTLI_DECODER_RESULT_SUCCESS || decoded.unused_input != 0 ||
        decoded.output.size() > (std::size_t{256} << 20)) {
        return std::nullopt;
    }
    return std::move(decoded.output);
}

// The stream that refers to every dictionary word transform, with its exact block length: a
// length at or above the true one makes the library run out of input or succeed with nothing
// left over, a smaller one makes it fail or stop early, so a binary search finds it.
inline std::vector<std::uint8_t> every_transform_stream() {
    const auto references = brotli_samples::every_transform();
    std::uint32_t low = 1;
    std::uint32_t high = 1u << 24;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const StreamDecode decoded =
            decode_stream(brotli_samples::dictionary_stream(references, middle), high);
        const bool long_enough =
            decoded.result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT ||
            (decoded.result == BROTLI_DECODER_RESULT_SUCCESS && decoded.unused_input == 0);
        if (long_enough) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return brotli_samples::dictionary_stream(references, low);
}

struct CraftedStream {
    std::string label;
    std::vector<std::uint8_t> stream;
};

// Streams that no encoder makes but every decoder must read: every dictionary transform, block
// switches of every kind, and literals that depend on their context in each context mode.
inline std::vector<CraftedStream> crafted_streams() {
    std::vector<CraftedStream> streams{
        {"every dictionary transform", every_transform_stream()},
        {"short blocks of every category", brotli_samples::block_switch_stream()}};
    const char* const MODES[] = {"LSB6", "MSB6", "UTF8", "Signed"};
    for (unsigned mode = 0; mode < 4; ++mode) {
        streams.push_back({std::string("literals in context mode ") + MODES[mode],
                           brotli_samples::context_mode_stream(mode)});
    }
    return streams;
}

}  // namespace corvane::brotli_library
