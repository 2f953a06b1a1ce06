/*
 * Builds deterministic test inputs of several kinds, each driven by its own seeded SampleRandom so
 * that a given size and seed always yields the same bytes. Every generator appends whole pieces
 * until it reaches at least `size` bytes, then truncates to exactly `size`. samples() gathers them
 * with an encoder mode hint, and encoding_plan() refers to them by position in that list, so the
 * order of samples() is part of the plan. case_label() turns a plan entry back into a readable
 * name.
 */
#pragma once

// Sample data for checking and timing our Brotli decoder against the system's Brotli library.
// Shared by the unit tests, the build-time corpus generator and the benchmark, so it is
// header-only and fully deterministic: integer arithmetic only, the same bytes on every platform.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::brotli_samples {

// splitmix64: small, fast and identical everywhere.
class SampleRandom {
  public:
    // The whole sequence follows from the seed; two generators with equal seeds produce identical
    // output.
    explicit SampleRandom(std::uint64_t seed) : state_(seed) {}

    // Each call first advances the state by a fixed odd increment, then scrambles the result with
    // two xor-shift-and-multiply rounds and a final xor-shift, so consecutive states give
    // unrelated outputs.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Reduces a 64-bit draw modulo `bound`, so `bound` must be non-zero; the result fits in 32
    // bits only because every caller passes a small bound.
    std::uint32_t below(std::uint64_t bound) { return static_cast<std::uint32_t>(next() % bound); }

    // Biased towards the start of the range, as word frequencies are.
    std::uint32_t skewed(std::uint64_t bound) { return below(std::uint64_t{below(bound)} + 1); }

    // N is deduced from the array type, so only real arrays can be passed and every element is
    // equally likely.
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    // The only state; copying a SampleRandom duplicates the rest of its sequence.
    std::uint64_t state_;
};

using Bytes = std::vector<std::uint8_t>;

// Copies the characters as they are, with no terminator or separator.
inline void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// clang-format off
inline constexpr std::string_view COMMON_WORDS[] = {
    "the", "of", "and", "to", "in", "is", "for", "that", "with", "on", "as", "it", "by", "from",
    "support", "time", "people", "computer", "network", "service", "help", "customer", "account",
    "password", "office", "printer", "update", "remote", "desktop", "system", "provider",
    "contact", "request", "ticket", "phone", "email", "window", "browser", "portal", "business",
    "security", "backup", "file", "folder", "server", "install", "software", "license", "device",
    "problem", "solution", "question", "answer", "available", "today", "morning", "please",
    "thanks", "week", "month", "year", "quickly", "simple", "important", "different", "following",
    "information", "development", "community", "government", "university", "everything",
    "something", "beautiful", "children", "document", "function", "description", "international",
    "experience", "management", "technology", "connection", "application", "configuration",
    "performance", "directory", "organization", "environment", "maintenance", "administrator",
    "notification", "professional", "responsible", "temporary", "understanding", "whatever",
    "between", "through"};
// clang-format on

// English-like prose: sentences of common words with capitals, commas and paragraphs.
inline Bytes prose(std::size_t size, std::uint64_t seed) {
    SampleRandom random(seed);
    Bytes out;
    std::size_t sentence = 0;
    while (out.size() < size) {
        // Sentences have 4 to 17 words.
        const std::uint32_t words = 4 + random.below(14);
        for (std::uint32_t w = 0; w < words; ++w) {
            // skewed first draws b in 0..bound-1, then an index in 0..b, so early words are far
            // more common: index 0 wins whenever the second draw is 0, whatever b is.
            std::string word(COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
            // Only correct for a leading lowercase ASCII letter, which every entry of COMMON_WORDS
            // has.
            if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            append(out, word);
            // Separators go only between words, and about one in nine is a comma.
            if (w + 1 < words) append(out, random.below(9) == 0 ? ", " : " ");
        }
        append(out, random.below(7) == 0 ? "? " : ". ");
        // The divisor is drawn again for each sentence, so paragraph breaks fall irregularly: with
        // the sentence counter at 6 and a draw of 3, 6 % 6 is 0 and a break follows.
        if (++sentence % (3 + random.below(5)) == 0) append(out, "\n\n");
    }
    // The loop overshoots by up to a sentence; truncation can cut mid-word, and a size of 0 skips
    // the loop and returns nothing.
    out.resize(size);
    return out;
}

// A web page in the style of the program's own: markup, style rules and script.
inline Bytes markup(std::size_t size, std::uint64_t seed) {
    static constexpr std::string_view TAGS[] = {"div", "span", "p",  "a",   "section", "button",
                                                "li",  "ul",   "h2", "img", "header",  "footer"};
    static constexpr std::string_view CLASSES[] = {"card",        "contact-row", "label", "value",
                                                   "copy-button", "brand",       "title", "note",
                                                   "hidden",      "actions"};
    static constexpr std::string_view PROPERTIES[] = {"margin",     "padding",    "color",
                                                      "font-size",  "display",    "border-radius",
                                                      "background", "line-height"};
    SampleRandom random(seed);
    Bytes out;
    // The header is written even when `size` is smaller; the final resize then cuts it down.
    append(out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    while (out.size() < size) {
        // Four element kinds of equal likelihood: a tagged element, a link, a style rule and a
        // script line.
        switch (random.below(4)) {
            case 0: {
                const std::string_view tag = random.pick(TAGS);
                append(out, "<");
                append(out, tag);
                append(out, " class=\"");
                append(out, random.pick(CLASSES));
                append(out, "\" id=\"item-" + std::to_string(random.below(500)) + "\">");
                append(out, COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
                append(out, " ");
                append(out, COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
                append(out, "</");
                append(out, tag);
                append(out, ">\n");
                break;
            }
            case 1:
                append(out, "<a href=\"https://www.brevant.example/");
                append(out, COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
                append(out, "?id=" + std::to_string(random.below(100000)) + "\">");
                append(out, COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
                append(out, "</a>\n");
                break;
            case 2:
                append(out, ".");
                append(out, random.pick(CLASSES));
                append(out, " { ");
                append(out, random.pick(PROPERTIES));
                append(out, ": " + std::to_string(random.below(40)) + "px; }\n");
                break;
            default:
                append(out, "document.getElementById(\"");
                append(out, random.pick(CLASSES));
                append(out,
                       "\").addEventListener(\"click\", () => invoke(\"copy_text\", { text: \"");
                append(out, COMMON_WORDS[random.skewed(std::size(COMMON_WORDS))]);
                append(out, "\" }));\n");
        }
    }
    out.resize(size);
    return out;
}

// Text in several scripts, with two-, three- and four-byte UTF-8 sequences.
inline Bytes utf8_text(std::size_t size, std::uint64_t seed) {
    static constexpr std::string_view WORDS[] = {
        "привет", "мир",      "данные",   "поддержка", "Ελληνικά", "λόγος",  "日本語",
        "文字",   "テキスト", "サポート", "café",      "naïve",    "Straße", "\xf0\x9f\x98\x80",
        "żółw",   "İstanbul"};
    SampleRandom random(seed);
    Bytes out;
    while (out.size() < size) {
        append(out, random.pick(WORDS));
        // About one word in six ends a sentence.
        append(out, random.below(6) == 0 ? ". " : " ");
    }
    // Truncation can land inside a multi-byte sequence, so the last few bytes need not form a
    // complete character.
    out.resize(size);
    return out;
}

inline Bytes random_bytes(std::size_t size, std::uint64_t seed) {
    SampleRandom random(seed);
    Bytes out(size);
    // Keeps only the low eight bits of each draw.
    for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(random.next());
    return out;
}

// Long runs of one byte, short repeating patterns and far copies of earlier stretches.
inline Bytes runs(std::size_t size, std::uint64_t seed) {
    SampleRandom random(seed);
    Bytes out;
    while (out.size() < size) {
        switch (random.below(4)) {
            case 0:
                // A run of 1 to 5000 copies of one byte.
                out.insert(out.end(), 1 + random.below(5000),
                           static_cast<std::uint8_t>(random.next()));
                break;
            case 1: {
                // A pattern of 2 to 40 lowercase letters repeated over 50 to 3049 bytes, so copies
                // with short distances dominate.
                const std::uint32_t period = 2 + random.below(39);
                Bytes pattern(period);
                for (std::uint8_t& byte : pattern)
                    byte = static_cast<std::uint8_t>('a' + random.below(26));
                const std::uint32_t length = 50 + random.below(3000);
                for (std::uint32_t i = 0; i < length; ++i) out.push_back(pattern[i % period]);
                break;
            }
            case 2:
                // A far copy needs earlier output, so the first piece can never be one.
                if (!out.empty()) {
                    const std::size_t start = random.below(static_cast<std::uint32_t>(out.size()));
                    // Capping at out.size() - start keeps every source index inside the bytes that
                    // existed before the copy; indexing rather than iterators stays valid while
                    // push_back reallocates.
                    const std::size_t length =
                        std::min<std::size_t>(20 + random.below(2000), out.size() - start);
                    for (std::size_t i = 0; i < length; ++i) out.push_back(out[start + i]);
                }
                break;
            default:
                // One to fifty incompressible bytes between the structured pieces.
                for (std::uint32_t i = random.below(50) + 1; i > 0; --i) {
                    out.push_back(static_cast<std::uint8_t>(random.next()));
                }
        }
    }
    out.resize(size);
    return out;
}

// 16-bit little-endian samples of a slowly varying signal, the kind of data the signed context
// mode is for.
inline Bytes signed_series(std::size_t size, std::uint64_t seed) {
    SampleRandom random(seed);
    Bytes out;
    std::int32_t value = 0;
    std::int32_t slope = 0;
    while (out.size() < size) {
        // About one step in 64 picks a new slope from -20 to 20.
        if (random.below(64) == 0) slope = static_cast<std::int32_t>(random.below(41)) - 20;
        // Noise of -4 to +4 per sample on top of the slope.
        value += slope + static_cast<std::int32_t>(random.below(9)) - 4;
        // Reversing the slope past ±30000 turns the signal back towards zero.
        if (value > 30000 || value < -30000) slope = -slope;
        // The int16_t and then uint16_t casts keep the two's-complement bit pattern of the value.
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        // Low byte first, then high byte, giving little-endian order.
        out.push_back(static_cast<std::uint8_t>(sample & 0xff));
        out.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    out.resize(size);
    return out;
}

// Words in the forms the encoder's static dictionary offers (capitalised, upper case, cut at
// either end, with the usual surrounding text), so that its streams refer to the dictionary.
inline Bytes dictionary_words(std::size_t size, std::uint64_t seed) {
    static constexpr std::string_view BEFORE[] = {
        "", "", "", " ", " ", ".", " the ", ".com/", "s ", ", ", "e ", "\xc2\xa0", "(", "\n"};
    static constexpr std::string_view AFTER[] = {
        " ",   " ",   ", ", ". ",     " the ",    " of ", " and ", "ing ", "ed ", "ly ",
        "=\"", "\">", "('", ". The ", " of the ", "\n",   "ful ",  "ous ", "='",  ". This "};
    SampleRandom random(seed);
    Bytes out;
    while (out.size() < size) {
        // Uniform choice here, unlike prose, so rare words appear as often as common ones.
        std::string word(COMMON_WORDS[random.below(std::size(COMMON_WORDS))]);
        // Six cases: capitalised, all upper case, cut at the start, cut at the end, and two that
        // leave the word unchanged.
        switch (random.below(6)) {
            case 0:
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
                break;
            case 1:
                for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
                break;
            case 2:
                // Only words over four letters are cut, losing one to three leading letters:
                // "support" cut by two becomes "pport".
                if (word.size() > 4) word.erase(0, 1 + random.below(3));
                break;
            case 3:
                // Drops one to three trailing letters, again only from words over four letters.
                if (word.size() > 4) word.resize(word.size() - 1 - random.below(3));
                break;
            default:
                break;
        }
        append(out, random.pick(BEFORE));
        append(out, word);
        append(out, random.pick(AFTER));
    }
    out.resize(size);
    return out;
}

struct Sample {
    std::string name;
    Bytes bytes;
    // Handed to brotli_library::compress, which maps 1 and 2 to the text and font modes and
    // anything else to generic.
    int mode;  // the encoder's mode hint: 0 generic, 1 text, 2 font
};

// Every call regenerates all the data. The positions are fixed by this list: encoding_plan() uses
// index 2 (prose) and 6 (runs).
inline std::vector<Sample> samples() {
    return {
        {"empty", {}, 0},
        {"one byte", {'x'}, 0},
        {"prose", prose(40000, 1), 1},
        {"markup", markup(24000, 2), 1},
        {"utf8 text", utf8_text(12000, 3), 1},
        {"random", random_bytes(12000, 4), 0},
        {"runs", runs(64000, 5), 0},
        {"signed series", signed_series(24000, 6), 2},
        {"dictionary words", dictionary_words(20000, 7), 1},
    };
}

struct EncodingCase {
    // Index into the vector returned by samples().
    std::size_t sample;
    int quality;
    int window_bits;
};

// Every sample at every quality with the shipped 22-bit window, and two of them at every window
// size at a spread of qualities.
inline std::vector<EncodingCase> encoding_plan() {
    // With nine samples the plan holds 9 × 12 = 108 entries at window 22, plus 2 × 14 windows × 4
    // qualities = 112 more, 220 in all.
    std::vector<EncodingCase> plan;
    // Generates every sample only to learn how many there are.
    const std::size_t sample_count = samples().size();
    for (std::size_t sample = 0; sample < sample_count; ++sample) {
        for (int quality = 0; quality <= 11; ++quality) plan.push_back({sample, quality, 22});
    }
    for (const std::size_t sample : {std::size_t{2}, std::size_t{6}}) {
        for (int window_bits = 10; window_bits <= 24; ++window_bits) {
            // Window 22 is skipped because the first loop already covers it at every quality.
            if (window_bits == 22) continue;
            for (const int quality : {1, 4, 7, 11}) plan.push_back({sample, quality, window_bits});
        }
    }
    return plan;
}

// Gives names such as "prose q5 w22"; `c.sample` must be a valid index into `all`.
inline std::string case_label(const std::vector<Sample>& all, const EncodingCase& c) {
    return all[c.sample].name + " q" + std::to_string(c.quality) + " w" +
           std::to_string(c.window_bits);
}

}  // namespace corvane::brotli_samples
