#include "card/decompress_asset.hpp"

// The one place where the targets differ: Windows has no Brotli library, so it uses our own
// decoder; Linux uses the system's libbrotli.
#ifdef _WIN32
#include "brotli/brotli_decoder.hpp"
#else
#include <brotli/decode.h>

#include <memory>
#endif

namespace corvane {

#ifdef _WIN32

Result<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored) {
    return brotli_decode(stored);
}

#else

namespace {

struct DecoderRelease {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderOwner = std::unique_ptr<BrotliDecoderState, DecoderRelease>;

constexpr std::size_t CHUNK = 16 * 1024;

}  // namespace

Result<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stored) {
    DecoderOwner decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return make_error("cannot create a Brotli decoder");
    }
    std::vector<std::uint8_t> out;
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    for (;;) {
        const std::size_t used = out.size();
        out.resize(used + CHUNK);
        std::size_t available_out = CHUNK;
        std::uint8_t* next_out = out.data() + used;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.resize(used + (CHUNK - available_out));
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) {
                    return make_error("Brotli stream is followed by extra bytes");
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // All input has been handed over, so the stream ends too early.
                return make_error("Brotli stream is truncated");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return make_error(
                    std::string("corrupt Brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
    }
}

#endif

}  // namespace corvane
