// Our Brotli decoder against the system library's streaming decoder on any input: both accept or
// both reject, and when they accept the output is the same. Bytes after the end of the stream are
// a rejection for both.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "brotli/brotli_decoder.hpp"
#include "fuzz/oracle.hpp"
#include "support/brotli_library.hpp"

namespace {

// Inputs that expand beyond this are left out: both decoders would spend a fuzzing step's time on
// output alone. Our decoder's own limit is far above it.
constexpr std::size_t OUTPUT_LIMIT = std::size_t{16} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    const auto library = corvane::brotli_library::decode_stream(stream, OUTPUT_LIMIT);
    if (library.output.size() > OUTPUT_LIMIT) return 0;
    const bool accepted =
        library.result == BROTLI_DECODER_RESULT_SUCCESS && library.unused_input == 0;
    const auto ours = corvane::brotli_decode(stream);
    if (ours.ok() != accepted) {
        corvane::fuzz::fail(accepted ? "our decoder rejects a stream the library accepts"
                                     : "our decoder accepts a stream the library rejects",
                            ours.ok() ? "" : ours.error());
    }
    if (accepted) {
        corvane::fuzz::expect(ours.value() == library.output, "the outputs differ");
    }
    return 0;
}
