#pragma once

#include <cstddef>

// The streams that brotli_corpus made at build time (see tests/windows/brotli.cmake).
namespace corvane::brotli_corpus {

struct Entry {
    const char* label;
    int sample;  // the sample the stream encodes, or -1 when the expected output is stored
    std::size_t stream_offset;
    std::size_t stream_size;
    std::size_t expected_offset;
    std::size_t expected_size;
};

extern const unsigned char DATA[];
extern const Entry ENTRIES[];
extern const std::size_t ENTRY_COUNT;

}  // namespace corvane::brotli_corpus
