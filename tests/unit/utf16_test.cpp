/*
 * Checks UTF-8 and UTF-16 conversion in both directions and the UTF-8 validator. The lossy
 * conversions put U+FFFD in place of each ill-formed piece of input. utf16_to_utf8_strict returns
 * nullopt for any unpaired surrogate, and is_valid_utf8 accepts only well-formed input, including
 * a byte-order mark.
 */
#include <gtest/gtest.h>

#include "base/utf16.hpp"

namespace corvane {
namespace {

TEST(Utf16, ConvertsAndReplacesEachIllFormedSubsequence) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // The expected outputs show how bytes are grouped for replacement. A truncated sequence
    // becomes one U+FFFD and the good byte after it survives. In the overlong, surrogate and
    // beyond-range cases, each byte is replaced on its own.
    const Case cases[] = {
        {"", u""},
        {"tel:800-555-0142", u"tel:800-555-0142"},
        {"\xC3\xA9\xE2\x80\xA8\xEF\xBF\xBF", u"\u00E9\u2028\uFFFF"},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\xD83D\xDE00\xDBFF\xDFFF"},
        // Ill-formed: a stray continuation byte, a truncated sequence (then a good byte), an
        // overlong form, an encoded surrogate, a lead byte beyond U+10FFFF.
        {"a\x80z", u"a\uFFFDz"},
        {"\xE2\x82z", u"\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF5\x80", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(Utf16, RoundTripsWellFormedTextAndReplacesLoneSurrogates) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    // A lone high surrogate and a lone low surrogate each become the UTF-8 form of U+FFFD, and the
    // letters around them are kept.
    EXPECT_EQ(utf16_to_utf8(std::u16string(u"x\xD800y\xDC00")), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Utf8Validation, AcceptsWellFormedRejectsEverythingElse) {
    // The 20-byte ASCII runs put the bad or cut-short byte after a stretch of valid input rather
    // than at the start.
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
    // A high surrogate followed by another high surrogate is refused just like a lone one.
    for (const std::u16string bad : {u"\xD800", u"a\xDC00", u"\xD800x", u"\xDBFF\xD800"}) {
        EXPECT_EQ(utf16_to_utf8_strict(bad), std::nullopt);
    }
    EXPECT_EQ(utf16_to_utf8(u"a\xDC00"), "a\xEF\xBF\xBD");
    // The literal is split so that "b" is not read as part of the preceding hex escape.
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              u"a\xFFFD"
              "b");
}

}  // namespace
}  // namespace corvane
