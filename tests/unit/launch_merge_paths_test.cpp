/*
 * Checks that merge_window_placement, whose canonical-text shortcut is exercised here, agrees with
 * merge_window_placement_by_document, the general path through a parsed document. DocumentMaker
 * builds seeded random documents, and mutate damages their text one byte or slice at a time.
 * respell_floats puts numbers into the general path's spelling so the two outputs can be compared
 * byte for byte. scan_canonical_object(text, 512) decides which texts count as canonical.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "launch/canonical_json.hpp"
#include "launch/preferences_merge.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Random Preferences-like documents, with keys that sort in interesting ways, every kind of value,
// strings that need escapes, and the numbers at the edges of what 64 bits hold.
class DocumentMaker {
  public:
    // The generator is seeded, so every run builds the same documents.
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    json top_level() {
        json doc = object(0);
        // Of five equal cases, three set "browser" to a random object, to any value, or to an
        // object whose window_placement is any value. The other two leave whatever object(0)
        // chose, which may include a "browser" key of its own.
        switch (pick(5)) {
            case 0:
                doc["browser"] = object(1);
                break;
            case 1:
                doc["browser"] = value(3);
                break;
            case 2: {
                json browser = object(1);
                browser["window_placement"] = value(3);
                doc["browser"] = browser;
                break;
            }
            default:
                break;
        }
        return doc;
    }

  private:
    std::mt19937 random_;

    // Draws uniformly from 0 to n - 1, so n must be at least 1.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    json object(int depth) {
        static const char* const KEYS[] = {"",
                                           "a",
                                           "Z",
                                           "browser",
                                           "window_placement",
                                           "app_window_placement",
                                           "é",
                                           "日本",
                                           "two words",
                                           "zz",
                                           "b/c",
                                           "~"};
        json o = json::object();
        const std::size_t count = pick(6);
        // A key picked twice is overwritten, so an object holds at most count keys, that is, 0 to
        // 5.
        for (std::size_t i = 0; i < count; ++i) o[KEYS[pick(std::size(KEYS))]] = value(depth + 1);
        return o;
    }

    json value(int depth) {
        static const char* const TEXTS[] = {"",
                                            "plain",
                                            "quote\" back\\slash",
                                            "tab\tline\nfeed\r",
                                            "\x01\x08\x0c\x1f\x7f",
                                            "/slash/",
                                            "Zoë – 日本 😀",
                                            "\\u0041"};
        // Beyond depth 3, only choices 0 to 6 are drawn, which excludes nested objects and arrays
        // and so bounds the recursion.
        switch (pick(depth > 3 ? 7 : 9)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 0;
            case 2: {
                static const std::int64_t INTS[] = {0, 1, -1, 42, -7, INT64_MIN, INT64_MAX};
                return INTS[pick(std::size(INTS))];
            }
            case 3:
                // Gives the top three unsigned 64-bit values, which are above what a signed 64-bit
                // integer holds.
                return std::numeric_limits<std::uint64_t>::max() - pick(3);
            case 4: {
                static const double FLOATS[] = {0.5, -0.0, 1e300, 1.5e-7, 123456.789, 1e22, -2.25};
                return FLOATS[pick(std::size(FLOATS))];
            }
            case 5:
            case 6:
                return TEXTS[pick(std::size(TEXTS))];
            case 7:
                return object(depth);
            default: {
                json a = json::array();
                const std::size_t count = pick(4);
                for (std::size_t i = 0; i < count; ++i) a.push_back(value(depth + 1));
                return a;
            }
        }
    }
};

std::string mutate(std::string text, std::mt19937& random) {
    // JSON punctuation, whitespace, digits, letters from the JSON literals, and a few control and
    // non-ASCII bytes.
    static const std::string BYTES = "{}[]\",:\\ \t\n0123456789eE.-+tfnulr\x01\xc3\xa9";
    // at(n) draws from 0 to n inclusive, so pos can be the end of the text and at(3) chooses among
    // four edits.
    const auto at = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
    };
    const std::size_t pos = at(text.size());
    switch (at(3)) {
        case 0:
            text.insert(pos, 1, BYTES[at(BYTES.size() - 1)]);
            break;
        case 1:
            // Deleting or overwriting at the end does nothing, so some mutations leave the text
            // unchanged.
            if (pos < text.size()) text.erase(pos, 1);
            break;
        case 2:
            if (pos < text.size()) text[pos] = BYTES[at(BYTES.size() - 1)];
            break;
        default:
            // Copies up to 8 bytes from a random spot to pos; substr stops at the end, so starting
            // at the end copies nothing.
            text.insert(pos, text.substr(at(text.size()), at(8)));
            break;
    }
    return text;
}

// Rewrites each non-integer number the way the general path writes it; nothing else changes.
std::string respell_floats(std::string_view text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (in_string) {
            out += c;
            // A backslash copies the next character too, so an escaped quote does not end the
            // string and digits inside strings are never touched.
            if (c == '\\') out += text[++i];
            if (c == '"') in_string = false;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // A number is the run of number characters. If it holds '.', 'e' or 'E', it is parsed
            // and written back by the library, so 1.50 takes the library's spelling of 1.5, while
            // integers stay as written.
            const std::size_t end = text.find_first_not_of("0123456789+-.eE", i);
            const std::string_view token = text.substr(i, end - i);
            const bool is_float = token.find_first_of(".eE") != std::string_view::npos;
            out += is_float ? json::parse(token).dump() : std::string(token);
            i = end == std::string_view::npos ? text.size() : end;
        } else {
            in_string = c == '"';
            out += c;
            ++i;
        }
    }
    return out;
}

// Both helpers expect success for every input, damaged text included, so the merge is required to
// succeed even on text that is not JSON. Any error shows up as a test failure plus an empty
// result.
std::string merged(std::string_view text) {
    auto result = merge_window_placement(text);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : "";
}

std::string merged_by_document(std::string_view text) {
    auto result = merge_window_placement_by_document(text);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : "";
}

// 400 seeded documents, each checked for passing the scan and for equal output from both paths.
TEST(PreferencesMergePaths, CanonicalDocumentsTakeTheShortcutWithTheSameResult) {
    DocumentMaker maker(20240611);
    for (int i = 0; i < 400; ++i) {
        const std::string text = maker.top_level().dump();
        // Written by the same writer, the text is canonical unless a key needed an escape.
        EXPECT_TRUE(scan_canonical_object(text, 512).has_value()) << text;
        EXPECT_EQ(merged(text), merged_by_document(text)) << text;
    }
}

TEST(PreferencesMergePaths, DamagedDocumentsNeverMakeTheShortcutDisagree) {
    DocumentMaker maker(777);
    std::mt19937 random(4242);
    // Counts mutated texts the scan still accepts, so the final check proves the shortcut was
    // really exercised.
    int shortcuts = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string original = maker.top_level().dump();
        for (int m = 0; m < 15; ++m) {
            // One or two changes: enough to break most texts, few enough that many stay valid.
            std::string text = mutate(original, random);
            // Odd rounds add a second change.
            if (m % 2 == 1) text = mutate(text, random);
            const std::string fast = merged(text);
            const std::string general = merged_by_document(text);
            if (!scan_canonical_object(text, 512)) {
                // A text the scan rejects must give identical bytes from both paths.
                EXPECT_EQ(fast, general) << text;
                continue;
            }
            ++shortcuts;
            // The shortcut keeps a number's spelling (1.50 stays 1.50); all else is byte for byte.
            EXPECT_EQ(respell_floats(fast), general) << text;
            EXPECT_EQ(merged(fast), fast) << "a second merge changes nothing";
        }
    }
    EXPECT_GT(shortcuts, 1000) << "the mutations should leave many texts canonical";
}

TEST(PreferencesMergePaths, NearlyCanonicalTextsAgreeWithTheGeneralPath) {
    // Each differs from canonical form in one way, valid JSON or not.
    const char* const texts[] = {
        R"({"a":"x\/y"})",
        R"({"a":"\u0041"})",
        R"({"a":"\u00e9"})",
        R"({"a":"\u0008"})",
        R"({"a":"\u001F"})",
        R"({"a":"\u001f"})",
        R"({"a":"\ud83d\ude00"})",
        "{\"a\":\"\x01\"}",
        R"({"a\"b":1})",
        R"({"a[":1,"a\n":2})",
        R"({"\u0061":1})",
        R"({"a\u0001":1,"b":2})",
        R"({"b":1,"a":2})",
        R"({"a":1,"a":2})",
        R"({"a":{"d":1,"c":2}})",
        R"({"a":[{"d":1,"c":2}]})",
        R"( {"a":1})",
        R"({"a":1} )",
        R"({"a": 1})",
        R"({"a":[1, 2]})",
        "{\"a\":1}\n",
        R"({"a":1}x)",
        R"({"a":1}{})",
        R"({"a":1,})",
        R"({"a":[1,]})",
        R"({"a":[)",
        R"({"a":tru})",
        R"({"a":nul})",
        R"({"a":-0})",
        R"({"a":01})",
        R"({"a":-01})",
        R"({"a":18446744073709551615})",
        R"({"a":18446744073709551616})",
        R"({"a":-9223372036854775808})",
        R"({"a":-9223372036854775809})",
        R"({"a":1e400})",
        R"({"a":-1e400})",
        R"({"a":1e-400})",
        R"({"a":1E2})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":1e})",
        R"({"a":1e+})",
        R"({"a":+1})",
        R"({"a":-})",
        R"({"a":0x10})",
        R"({"a":NaN})",
        R"({"a":"unterminated})",
        R"({"a")",
        R"({"a":})",
        R"({"browser":{"window_placement":1,"b":2}})",
        R"({"browser":{"x":1},"browser":5})",
    };
    // Respelling lets texts the scan accepts keep their written numbers while still being compared
    // in the general path's spelling. The list covers escapes, key order, duplicate keys, spacing,
    // trailing bytes, and numbers at or past the 64-bit and double limits.
    for (const char* text : texts) {
        EXPECT_EQ(respell_floats(merged(text)), merged_by_document(text)) << text;
    }
}

// The merge adds app_window_placement and window_placement under "browser", each 600 x 800 at
// 80,60, so right is 80 + 600 = 680 and bottom is 60 + 800 = 860. It places "browser" between "a"
// and "c" by key order and keeps 1.50, -0.0 and 1e-7 as written.
TEST(PreferencesMergePaths, ShortcutKeepsNumbersAsWritten) {
    EXPECT_EQ(
        merged(R"({"a":1.50,"c":-0.0,"d":1e-7})"),
        R"({"a":1.50,"browser":{"app_window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60},"window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60}},"c":-0.0,"d":1e-7})");
}

}  // namespace
}  // namespace corvane
