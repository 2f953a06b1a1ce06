#include <gtest/gtest.h>

#include "lib/utf16.hpp"

namespace corvane {
namespace {

TEST(Utf16, ConvertsAndReplacesEachIllFormedSubsequence) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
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
    EXPECT_EQ(utf16_to_utf8(std::u16string(u"x\xD800y\xDC00")), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corvane
