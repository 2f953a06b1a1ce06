/*
 * Checks the hand-over text in both directions. compose_handover_text joins the folder and each
 * argument with '|' and ends with one zero byte. parse_handover_text splits bytes of a given
 * length back into a HandOver, stops at the first zero and turns malformed UTF-8 into the
 * replacement character R.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/handover_text.hpp"

namespace corvane {
namespace {

using namespace std::string_literals;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(HandOverText, ComposesWithTheZeroAndReadsBack) {
    // The empty last argument still gets its bar, so the text ends with "|" and then the zero, and
    // it reads back as three arguments.
    const std::vector<std::string> arguments = {"C:\\app\\brevant-portal-tray.exe", "--x", ""};
    const std::string text = compose_handover_text("D:\\w\xC3\xA4rk", arguments);
    EXPECT_EQ(text, "D:\\w\xC3\xA4rk|C:\\app\\brevant-portal-tray.exe|--x|\0"s);
    EXPECT_EQ(parse_handover_text(text), (HandOver{"D:\\w\xC3\xA4rk", arguments}));
    // With no folder and no arguments, the text is the lone zero byte, never empty.
    EXPECT_EQ(compose_handover_text("", {}), std::string(1, '\0'));
}

TEST(HandOverText, ReadsOnlyTheDeliveredBytes) {
    struct Case {
        const char* name;
        std::string payload;
        HandOver expected;
    };
    // Pieces are cut at every bar, so n bars give n + 1 pieces: "||" reads as an empty folder and
    // two empty arguments.
    const std::vector<Case> cases = {
        {"no terminating zero", "C:\\d|p.exe|a", {"C:\\d", {"p.exe", "a"}}},
        {"stops at the first zero", "C:\\d|p\0|junk"s, {"C:\\d", {"p"}}},
        {"empty", "", {"", {}}},
        {"a bar inside a piece splits it", "C:\\a|b|x|y", {"C:\\a", {"b", "x", "y"}}},
        {"only bars", "||", {"", {"", ""}}},
        {"invalid UTF-8 cut at the end", "C:\\\xC3", {"C:\\" + R, {}}},
        {"stray and overlong bytes", "\x80|\xC0\xAF|\xED\xA0\x80", {R, {R + R, R + R + R}}},
    };
    for (const auto& c : cases) {
        // The payload is copied into a buffer of exactly its size, so that reading past it is
        // an error the sanitizers and debug heaps can see.
        const std::vector<char> exact(c.payload.begin(), c.payload.end());
        EXPECT_EQ(parse_handover_text(std::string_view(exact.data(), exact.size())), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace corvane
