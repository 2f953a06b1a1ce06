#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace corvane {

// Decodes one stored asset (a complete Brotli stream) into a new buffer. Linux uses libbrotli;
// Windows has no Brotli library and uses the program's own decoder.
Result<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored);

}  // namespace corvane
