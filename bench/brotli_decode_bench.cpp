// Times our Brotli decoder against the system library on the same streams: page-sized files like
// the ones the program stores, and larger ones. Prints figures and ratios; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "brotli/brotli_decoder.hpp"
#include "support/brotli_library.hpp"
#include "support/brotli_samples.hpp"

namespace {

namespace samples = corvane::brotli_samples;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// One benchmark case: `name` is the printed label, `bytes` is the uncompressed sample that each
// decode must reproduce exactly, and `mode` is handed unchanged as the last argument of
// brotli_library::compress.
struct Input {
    std::string name;
    Bytes bytes;
    int mode;
};

// Best time per decode in microseconds over several rounds of `repeat` decodes.
template <class Decode>
double best_time(Decode decode, int repeat) {
    // Starting from a huge value means the first round always replaces it.
    double best = 1e300;
    // Keeping the minimum over seven rounds reports the round least disturbed by other work on the
    // machine.
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeat; ++i) decode();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        // The round's total is divided by `repeat` to give the time of one decode: 20,000 µs over
        // 535 decodes is about 37.4 µs.
        best = std::min(best, elapsed.count() / repeat);
    }
    return best;
}

}  // namespace

// Each input is compressed at two qualities, and the stream is checked with our decoder before
// both decoders are timed on it.
int main() {
    // Page-sized inputs have the sizes of the stored page files; larger ones show throughput.
    const std::vector<Input> inputs{
        {"page markup 1.7 KB", samples::markup(1732, 11), 1},
        {"style sheet 1.8 KB", samples::markup(1831, 12), 1},
        {"script 2.8 KB", samples::markup(2783, 13), 1},
        {"image-like 5 KB", samples::random_bytes(5082, 14), 0},
        {"image-like 15 KB", samples::random_bytes(14956, 15), 0},
        {"prose 40 KB", samples::prose(40000, 16), 1},
        {"markup 1 MB", samples::markup(1 << 20, 17), 1},
        {"prose 1 MB", samples::prose(1 << 20, 18), 1},
        {"utf8 text 1 MB", samples::utf8_text(1 << 20, 19), 1},
        {"signed series 1 MB", samples::signed_series(1 << 20, 20), 2},
        {"runs 4 MB", samples::runs(4 << 20, 21), 0},
    };

    std::printf("%-22s %3s %10s %10s %12s %12s %7s\n", "input", "q", "bytes", "stream",
                "library us", "ours us", "ratio");
    // The ratios are summed as logarithms so that their geometric mean can be printed at the end,
    // while `worst` keeps the largest ratio.
    double log_sum = 0;
    int count = 0;
    double worst = 0;
    for (const Input& input : inputs) {
        for (const int quality : {5, 11}) {
            const Bytes stream =
                corvane::brotli_library::compress(input.bytes, quality, 22, input.mode);
            const auto ours = corvane::brotli_decode(stream);
            // A stream that our decoder does not turn back into the exact input is reported and
            // skipped, so it adds nothing to the mean or the worst ratio.
            if (!ours.ok() || ours.value() != input.bytes) {
                std::printf("%-22s %3d  our decoder gives different bytes\n", input.name.c_str(),
                            quality);
                continue;
            }
            // Decode for roughly 20 ms per round.
            const int repeat =
                std::max(1, static_cast<int>(20'000'000 / (input.bytes.size() * 10 + 20'000)));
            // The output buffer is allocated once, outside the timed code, and has exactly the
            // decoded size.
            Bytes out(input.bytes.size());
            const double library = best_time(
                [&] {
                    // `size` is reset on every call because BrotliDecoderDecompress takes it as
                    // the buffer's capacity and overwrites it with the decoded length.
                    std::size_t size = out.size();
                    BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data());
                },
                repeat);
            // Our timing includes whatever brotli_decode builds for its result, which is then
            // discarded.
            const double own = best_time([&] { (void)corvane::brotli_decode(stream); }, repeat);
            const double ratio = own / library;
            std::printf("%-22s %3d %10zu %10zu %12.1f %12.1f %7.2f\n", input.name.c_str(), quality,
                        input.bytes.size(), stream.size(), library, own, ratio);
            // Two ratios of 0.5 and 2 give logarithms of -0.693 and 0.693, whose mean is 0, so the
            // printed geometric mean is 1.00.
            log_sum += std::log(ratio);
            worst = std::max(worst, ratio);
            ++count;
        }
    }
    std::printf("ratio (ours / library): geometric mean %.2f, worst %.2f\n",
                std::exp(log_sum / count), worst);
    return 0;
}
