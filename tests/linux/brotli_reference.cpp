#include "brotli_reference.hpp"

#include "assets/tools/brotli_library.hpp"
#include "assets/tools/brotli_samples.hpp"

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
        std::vector<std::uint8_t> crafted = brotli_library::every_transform_stream();
        std::vector<std::uint8_t> expected =
            brotli_library::decompress(crafted).value_or(std::vector<std::uint8_t>{});
        list.push_back({"every dictionary transform", std::move(crafted), std::move(expected)});
        return list;
    }();
    return streams;
}

ReferenceDecoder reference_decoder() {
    return &decode_with_library;
}

}  // namespace corvane::brotli_reference
