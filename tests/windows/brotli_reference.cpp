#include "unit/brotli_reference.hpp"

#include "support/brotli_samples.hpp"
#include "windows/brotli_corpus.hpp"

namespace corvane::brotli_reference {

const std::vector<ReferenceStream>& reference_streams() {
    static const std::vector<ReferenceStream> streams = [] {
        const auto samples = brotli_samples::samples();
        std::vector<ReferenceStream> list;
        for (std::size_t i = 0; i < brotli_corpus::ENTRY_COUNT; ++i) {
            const brotli_corpus::Entry& entry = brotli_corpus::ENTRIES[i];
            const unsigned char* stream = brotli_corpus::DATA + entry.stream_offset;
            const unsigned char* expected = brotli_corpus::DATA + entry.expected_offset;
            list.push_back(
                {entry.label,
                 {stream, stream + entry.stream_size},
                 entry.sample >= 0
                     ? samples[static_cast<std::size_t>(entry.sample)].bytes
                     : std::vector<std::uint8_t>(expected, expected + entry.expected_size)});
        }
        return list;
    }();
    return streams;
}

ReferenceDecoder reference_decoder() {
    return nullptr;
}

}  // namespace corvane::brotli_reference
