#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace corvane {

// Decodes one complete Brotli stream (RFC 7932). A corrupt or truncated stream is an error; the
// decoder never reads outside `stream` and never writes outside the buffer it returns.
Result<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace corvane
