#pragma once

// CRC-32 (the zlib/PNG polynomial), for checking fixed tables against their published sums.
// Shared by the dictionary generator and the decoder's tests.

#include <cstddef>
#include <cstdint>

namespace corvane::tools {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t c = (crc ^ data[i]) & 0xff;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        crc = c ^ (crc >> 8);
    }
    return crc ^ 0xffffffffu;
}

}  // namespace corvane::tools
