// What travels between the program and its card process: lines cut from a byte stream however it
// arrives, and the card's launch settings, which the card process must refuse when they are not
// whole rather than show a window from half of them; what the card asks of the program, checked
// before the program acts on it; the link's version; and the last line of the card's standard
// error, bounded however the card writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_wire.hpp"
#include "card/contact_card.hpp"
#include "card/last_line.hpp"
#include "card/line_reader.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;

TEST(LineReader, CutsLinesAcrossChunksAndDropsOnlyTheOverlongOne) {
    LineReader reader(8);
    EXPECT_EQ(reader.feed("ab"), Lines{});
    EXPECT_EQ(reader.feed("c\nde\n\nf"), (Lines{"abc", "de", ""}));
    EXPECT_EQ(reader.feed("\n"), Lines{"f"});
    EXPECT_FALSE(reader.dropped());
    // Nine bytes, in two chunks: dropped up to its line feed; the next line arrives whole.
    EXPECT_EQ(reader.feed("12345"), Lines{});
    EXPECT_EQ(reader.feed("6789\nok\n"), Lines{"ok"});
    EXPECT_TRUE(reader.dropped());
    EXPECT_EQ(reader.feed("12345678\n"), Lines{"12345678"});
}

TEST(CardWire, LaunchComesBackAsSent) {
    shell::WindowSettings window = contact_window_settings();
    const shell::RgbaImage icon{2, 1, {0, 1, 2, 3, 250, 251, 252, 255}};
    // Through text, as on the socket.
    const Json sent = Json::parse(encode_card_launch(window, &icon).dump());
    const Result<CardLaunch> launch = decode_card_launch(sent);
    ASSERT_TRUE(launch) << launch.error();
    const shell::WindowSettings& got = launch.value().window;
    EXPECT_EQ(got.label, window.label);
    EXPECT_EQ(got.title, window.title);
    EXPECT_EQ(got.page, window.page);
    EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(360, 468));
    EXPECT_EQ(got.resizable, window.resizable);
    EXPECT_EQ(got.always_on_top, window.always_on_top);
    EXPECT_EQ(got.centered, window.centered);
    EXPECT_EQ(got.focused, window.focused);
    EXPECT_EQ(got.skip_taskbar, window.skip_taskbar);
    EXPECT_EQ(launch.value().icon, icon);

    const Result<CardLaunch> bare = decode_card_launch(encode_card_launch(window, nullptr));
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare.value().icon.pixels.empty());
}

TEST(CardWire, BrokenLaunchIsRefused) {
    const shell::RgbaImage icon{1, 1, {1, 2, 3, 4}};
    const Json good = encode_card_launch(contact_window_settings(), &icon);
    const auto with = [&](const char* key, Json value) {
        Json changed = good;
        changed[key] = std::move(value);
        return changed;
    };
    const auto without = [&](const char* key) {
        Json changed = good;
        changed.erase(key);
        return changed;
    };
    const std::vector<std::pair<const char*, Json>> cases = {
        {"not an object", Json::array()},
        {"no title", without("title")},
        {"title not text", with("title", 5)},
        {"no width", without("width")},
        {"zero height", with("height", 0)},
        {"negative width", with("width", -360)},
        {"huge width", with("width", 1 << 30)},
        {"width as text", with("width", "360")},
        {"flag missing", without("resizable")},
        {"flag as number", with("focused", 1)},
        {"icon not an object", with("icon", "x")},
        {"icon too small for its size",
         with("icon", {{"width", 2}, {"height", 2}, {"rgba", "01020304"}})},
        {"icon not hex", with("icon", {{"width", 1}, {"height", 1}, {"rgba", "0102030g"}})},
        {"icon odd digits", with("icon", {{"width", 1}, {"height", 1}, {"rgba", "0102030"}})},
        {"icon of no size", with("icon", {{"width", 0}, {"height", 0}, {"rgba", ""}})},
        {"icon size negative", with("icon", {{"width", -1}, {"height", -4}, {"rgba", "01020304"}})},
        {"no link version", without("version")},
        {"another link version", with("version", CARD_LINK_VERSION + 1)},
        {"link version as text", with("version", "1")},
    };
    ASSERT_TRUE(decode_card_launch(good));
    for (const auto& [name, message] : cases) {
        const Result<CardLaunch> launch = decode_card_launch(message);
        EXPECT_FALSE(launch) << name;
        if (!launch) {
            EXPECT_FALSE(launch.error().empty()) << name;
        }
    }
}

TEST(CardWire, LaunchOfAnotherLinkVersionSaysWhichOne) {
    Json launch = encode_card_launch(contact_window_settings(), nullptr);
    launch["version"] = 7;
    const Result<CardLaunch> refused = decode_card_launch(launch);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the program speaks link version 7, this card program " +
                                   std::to_string(CARD_LINK_VERSION));
}

TEST(CardWire, RequestsOfTheCardAreTakenOnlyWhole) {
    const Result<CardRequest> hello = decode_card_request(encode_card_hello());
    ASSERT_TRUE(hello) << hello.error();
    EXPECT_EQ(hello.value().kind, CardRequest::Kind::hello);
    EXPECT_TRUE(check_card_greeting(hello.value()));

    const Result<CardRequest> call = decode_card_request(
        {{"kind", "message"}, {"call", 9007199254740991LL}, {"text", "{}"}, {"url", "x:/"}});
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call.value().kind, CardRequest::Kind::page_call);
    EXPECT_EQ(call.value().call, 9007199254740991LL);
    EXPECT_EQ(call.value().text, "{}");
    EXPECT_EQ(call.value().url, "x:/");

    const Result<CardRequest> open = decode_card_request({{"kind", "open"}, {"url", "tel:1"}});
    ASSERT_TRUE(open) << open.error();
    EXPECT_EQ(open.value().kind, CardRequest::Kind::open);
    EXPECT_EQ(open.value().url, "tel:1");

    // A failure's reason goes into one line: cut, and never cut inside a character.
    const std::string reason = std::string(299, 'r') + "\xC3\xA9";
    const Result<CardRequest> failed = decode_card_request({{"kind", "failed"}, {"error", reason}});
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed.value().kind, CardRequest::Kind::failed);
    EXPECT_EQ(failed.value().text, std::string(299, 'r'));

    const std::vector<std::pair<const char*, Json>> refused = {
        {"not an object", Json::array({"open"})},
        {"no kind", {{"url", "https://a.example/"}}},
        {"kind not text", {{"kind", 1}}},
        {"unknown kind", {{"kind", "launch"}, {"program", "/bin/sh"}}},
        {"kind in other case", {{"kind", "Open"}, {"url", "https://a.example/"}}},
        {"open without address", {{"kind", "open"}}},
        {"open address not text", {{"kind", "open"}, {"url", Json::array()}}},
        {"call without number", {{"kind", "message"}, {"text", "{}"}, {"url", "x:/"}}},
        {"call number as text",
         {{"kind", "message"}, {"call", "1"}, {"text", "{}"}, {"url", "x:/"}}},
        {"call number fractional",
         {{"kind", "message"}, {"call", 1.5}, {"text", "{}"}, {"url", "x:/"}}},
        {"call without text", {{"kind", "message"}, {"call", 1}, {"url", "x:/"}}},
        {"call without page", {{"kind", "message"}, {"call", 1}, {"text", "{}"}}},
        {"greeting without version", {{"kind", "hello"}}},
        {"greeting version as text", {{"kind", "hello"}, {"version", "1"}}},
    };
    for (const auto& [name, message] : refused) {
        const Result<CardRequest> request = decode_card_request(message);
        EXPECT_FALSE(request) << name;
    }
}

TEST(CardWire, OnlyAGreetingInThisVersionOpensTheLink) {
    CardRequest first;
    first.kind = CardRequest::Kind::hello;
    first.version = CARD_LINK_VERSION + 1;
    const Status other = check_card_greeting(first);
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("the card program speaks link version " +
                                 std::to_string(CARD_LINK_VERSION + 1) + ", this program " +
                                 std::to_string(CARD_LINK_VERSION)),
              std::string::npos)
        << other.error();
    // A card program from before the link had versions says something else first.
    first.kind = CardRequest::Kind::page_call;
    first.version = CARD_LINK_VERSION;
    EXPECT_FALSE(check_card_greeting(first));
}

TEST(LastLine, KeepsTheLastLineWithTextCutAtItsLimit) {
    LastLine last(8);
    EXPECT_EQ(last.text(), "");
    last.feed("first\nsec");
    EXPECT_EQ(last.text(), "sec");  // a line still without its end counts
    last.feed("ond  \n \n\n");
    EXPECT_EQ(last.text(), "second");  // blank lines do not replace it
    // A line without end, far past the limit, in many pieces: its first bytes only.
    for (int i = 0; i < 10000; ++i) last.feed("0123456789");
    EXPECT_EQ(last.text(), "01234567");
    last.feed("\nok\n");
    EXPECT_EQ(last.text(), "ok");
    // A character the cut splits is left out; a bad byte elsewhere becomes U+FFFD.
    last.feed("abcdefg\xC3\xA9\n");
    EXPECT_EQ(last.text(), "abcdefg");
    last.feed(
        "a\xFF"
        "b\n");
    EXPECT_EQ(last.text(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(LastLine, CutUtf8KeepsWholeCharactersAndReplacesBadBytes) {
    EXPECT_EQ(cut_utf8("h\xC3\xA9llo", 2), "h");
    EXPECT_EQ(cut_utf8("h\xC3\xA9llo", 3), "h\xC3\xA9");
    EXPECT_EQ(cut_utf8("\xF0\x9F\x98\x80!", 4), "\xF0\x9F\x98\x80");
    EXPECT_EQ(cut_utf8("\xED\xA0\x80", 10), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(cut_utf8("\xC3", 10), "\xEF\xBF\xBD");
    EXPECT_EQ(cut_utf8("", 10), "");
}

}  // namespace
}  // namespace corvane
