#include <gtest/gtest.h>

#include "tools/inline_content.hpp"

namespace corvane::tools {
namespace {

TEST(InlineContent, FindsOnlyInlineScriptAndStyleText) {
    using K = InlineKind;
    struct Case {
        std::string_view html;
        std::vector<InlineContent> expected;
    };
    const Case cases[] = {
        {R"(<head><script src="main.js" defer></script><link rel="stylesheet" href="s.css"></head>)",
         {}},
        {"<script>a()</script><style>p{}</style>", {{K::script, "a()"}, {K::style, "p{}"}}},
        // Case of tags and attributes does not matter; a quoted '>' does not end the tag.
        {R"(<SCRIPT Type="module" data-x="a>b">b()</Script>)", {{K::script, "b()"}}},
        {R"(<script SRC=x.js></script><script data-src="y">c()</script>)", {{K::script, "c()"}}},
        // Raw text ends at the first end tag only: markup inside the script is part of its text.
        {"<script>if (a<b) d('<p>')</script>", {{K::script, "if (a<b) d('<p>')"}}},
        {"<!-- <script>hidden()</script> --><p>text</p>", {}},
        {"<script>\n  e();\n</script>", {{K::script, "\n  e();\n"}}},
        {"<style>", {{K::style, ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_inline_content(c.html), c.expected) << c.html;
    }
}

}  // namespace
}  // namespace corvane::tools
