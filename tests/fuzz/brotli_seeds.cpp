// Writes the seed corpus of the Brotli fuzz target: brotli_seeds <folder>
//
// Short pieces of the shared samples encoded by the system's library at several qualities and
// window sizes, and the crafted streams no encoder makes (every dictionary transform, block
// switches, each context mode). Kept in the repository; run again only to renew the seeds.

#include <cstdio>
#include <string>
#include <vector>

#include "support/brotli_library.hpp"
#include "support/brotli_samples.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace samples = corvane::brotli_samples;

bool write(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string slug(std::string text) {
    for (char& c : text) {
        if (c == ' ') c = '-';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brotli_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Piece {
        std::string name;
        Bytes bytes;
        int mode;
    };
    // Small inputs keep every fuzzing step fast; the samples' kinds are what matters.
    const std::vector<Piece> pieces = {
        {"empty", {}, 0},
        {"prose", samples::prose(700, 1), 1},
        {"markup", samples::markup(600, 2), 1},
        {"utf8-text", samples::utf8_text(400, 3), 1},
        {"random", samples::random_bytes(200, 4), 0},
        {"runs", samples::runs(1500, 5), 0},
        {"signed-series", samples::signed_series(500, 6), 2},
        {"dictionary-words", samples::dictionary_words(600, 7), 1},
    };
    int count = 0;
    bool ok = true;
    const auto add = [&](const std::string& name, const Bytes& stream) {
        ok = !stream.empty() && write(folder + "/" + name + ".br", stream) && ok;
        ++count;
    };
    for (const auto& piece : pieces) {
        for (const int quality : {0, 5, 11}) {
            add(piece.name + "-q" + std::to_string(quality) + "-w22",
                corvane::brotli_library::compress(piece.bytes, quality, 22, piece.mode));
        }
    }
    for (const int window_bits : {10, 16, 24}) {
        for (const int quality : {1, 11}) {
            add("prose-q" + std::to_string(quality) + "-w" + std::to_string(window_bits),
                corvane::brotli_library::compress(pieces[1].bytes, quality, window_bits, 1));
        }
    }
    for (const auto& crafted : corvane::brotli_library::crafted_streams()) {
        add("crafted-" + slug(crafted.label), crafted.stream);
    }
    std::printf("%d seeds written to %s\n", count, folder.c_str());
    return ok ? 0 : 1;
}
