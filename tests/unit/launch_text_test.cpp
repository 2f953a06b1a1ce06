/*
 * Checks the UTF-8 validator and the converters between UTF-16 and UTF-8. The validator accepts
 * any well-formed sequence, including a lone byte-order mark, and rejects every malformed one.
 * utf16_to_utf8_strict returns nullopt on any unpaired surrogate. The lossy direction and
 * utf8_to_utf16 put U+FFFD where a bad unit or byte was.
 */
#include <gtest/gtest.h>

#include "launch/utf_text.hpp"

namespace corvane {
namespace {

TEST(Utf8Validation, AcceptsWellFormedRejectsEverythingElse) {
    // The runs of 20 bytes put one bad byte in the middle of a string and one truncated lead byte
    // at its very end, so errors away from the start are covered too.
    const std::string ascii_run(20, 'a');
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", true},  // é 日 😀
        {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
        {"\xEF\xBB\xBF", true},                          // a byte-order mark is well-formed
        {ascii_run + "\xFF" + ascii_run, false},
        {ascii_run + "\xC3", false},  // cut short at the end
        {"\x80", false},              // stray continuation
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xE6\x97", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf16Conversion, StrictRefusesUnpairedSurrogatesLossyReplacesThem) {
    const std::u16string pair = u"A\xD83D\xDE00";
    EXPECT_EQ(utf16_to_utf8_strict(pair), "A\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_utf16("A\xF0\x9F\x98\x80"), pair);
    // An unpaired surrogate in each input: a high one alone, a low one after ASCII, a high one
    // followed by a non-surrogate, and two high ones in a row.
    for (const std::u16string bad : {u"\xD800", u"a\xDC00", u"\xD800x", u"\xDBFF\xD800"}) {
        EXPECT_EQ(utf16_to_utf8_strict(bad), std::nullopt);
    }
    // EF BF BD is U+FFFD in UTF-8; one replacement for the lone low surrogate.
    EXPECT_EQ(utf16_to_utf8_lossy(u"a\xDC00"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              u"a\xFFFD"
              "b");
}

}  // namespace
}  // namespace corvane
