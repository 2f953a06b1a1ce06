// What travels between the program and its card process: lines cut from a byte stream however it
// arrives, and the card's launch settings, which the card process must refuse when they are not
// whole rather than show a window from half of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_wire.hpp"
#include "card/contact_card.hpp"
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

}  // namespace
}  // namespace corvane
