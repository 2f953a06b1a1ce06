/*
 * Builds, once per process, the streams the Brotli decoder is checked against, and offers the
 * library's own decompress as the reference decoder. Each encoding-plan entry compresses its
 * sample at the plan's quality, window bits and mode, and keeps the sample's bytes as the expected
 * output. Each crafted stream keeps whatever the library decodes it to, or an empty vector when
 * the library refuses it.
 */
#include "unit/brotli_reference.hpp"

#include "support/brotli_library.hpp"
#include "support/brotli_samples.hpp"

namespace corvane::brotli_reference {
namespace {

std::optional<std::vector<std::uint8_t>> decode_with_library(std::span<const std::uint8_t> stream) {
    return brotli_library::decompress(stream);
}

}  // namespace

const std::vector<ReferenceStream>& reference_streams() {
    static const std::vector<ReferenceStream> streams = [] {
        const auto samples = brotli_samples::samples();
        std::vector<ReferenceStream> list;
        for (const brotli_samples::EncodingCase& plan : brotli_samples::encoding_plan()) {
            const brotli_samples::Sample& sample = samples[plan.sample];
            list.push_back({brotli_samples::case_label(samples, plan),
                            brotli_library::compress(sample.bytes, plan.quality, plan.window_bits,
                                                     sample.mode),
                            sample.bytes});
        }
        for (brotli_library::CraftedStream& crafted : brotli_library::crafted_streams()) {
            // Decoded here, before the push_back below moves the stream out of crafted.
            std::vector<std::uint8_t> expected =
                brotli_library::decompress(crafted.stream).value_or(std::vector<std::uint8_t>{});
            list.push_back({crafted.label, std::move(crafted.stream), std::move(expected)});
        }
        return list;
    }();
    return streams;
}

ReferenceDecoder reference_decoder() {
    return &decode_with_library;
}

}  // namespace corvane::brotli_reference
