/*
 * On this build, stored assets are decoded as Brotli data in-program.
 */
#include "brotli_decoder.hpp"
#include "decompress_asset.hpp"

namespace corvane {

Result<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored) {
    return brotli_decode(stored);
}

}  // namespace corvane
