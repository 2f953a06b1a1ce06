#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::brotli_reference {

struct ReferenceStream {
    std::string label;
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> expected;
};

// Streams with the output that the system's Brotli library gives for them: the library's own
// streams of the shared samples at every quality and many window sizes, and crafted streams
// (every dictionary transform, literals in every context mode).
// Natively they are made on the spot; on Windows they come from the corpus made at build time.
const std::vector<ReferenceStream>& reference_streams();

// The system library's verdict on a stream, its output or nothing when it rejects the stream;
// only where the library is at hand (natively), null elsewhere.
using ReferenceDecoder =
    std::optional<std::vector<std::uint8_t>> (*)(std::span<const std::uint8_t>);
ReferenceDecoder reference_decoder();

}  // namespace corvane::brotli_reference
