/*
 * Checks json_nesting_exceeds, which reports when brackets and braces outside strings open deeper
 * than the limit. {"a":[1,{"b":[]}]} reaches depth 4, so limit 4 passes and limit 3 fails, while
 * brackets inside strings, escaped quotes included, count for nothing.
 */
#include <gtest/gtest.h>

#include "base/json_text.hpp"

namespace corvane {
namespace {

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool exceeds;
    };
    const Case cases[] = {
        {"{}", 1, false},
        {"[{}]", 1, true},
        {R"({"a":[1,{"b":[]}]})", 4, false},
        {R"({"a":[1,{"b":[]}]})", 3, true},
        {R"(["[[[{{{"])", 1, false},
        {R"(["\"[[[", "\\", []])", 1, true},
        {R"(["\\"], [[]])", 2, false},
        {"[][][][]", 1, false},
        // Stray closers do not make room for deeper nesting after them.
        {"]]][[", 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_nesting_exceeds(c.text, c.limit), c.exceeds) << c.text << " / " << c.limit;
    }
}

}  // namespace
}  // namespace corvane
