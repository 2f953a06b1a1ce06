/*
 * Tests how the launcher picks the browser's profile folder from environment variables and how it
 * merges a fixed window placement into the browser's Preferences JSON. The folder cases run
 * browser_profile_dir against a FakeLauncherOs that holds only the given variables. The merge
 * cases go through merged() and are compared byte for byte with FRESH, the document produced when
 * nothing usable was read. write_window_placement is then checked end to end: it reads Preferences
 * under the given folder, merges, and replaces the file, and a failed read or replace leaves the
 * file as it was and returns the OS message.
 */
#include <gtest/gtest.h>

#include "launch/browser_profile.hpp"
#include "launch/preferences_merge.hpp"
#include "unit/fake_launcher_os.hpp"

namespace corvane {
namespace {

using testing::FakeLauncherOs;
using namespace std::string_view_literals;

// Both placement members sit under "browser" with keys in sorted order; outputs are compared as
// exact text, so a change to the written numbers or key order must be made here and in PLACEMENT
// alike.
constexpr std::string_view FRESH =
    R"({"browser":{"app_window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60},)"
    R"("window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60}}})";
// The object written under each of the two placement keys; the expected documents below splice it
// in.
constexpr std::string_view PLACEMENT =
    R"({"bottom":860,"left":80,"maximized":false,"right":680,"top":60})";

// A failed merge records a test failure with its error text and yields an empty string, so the
// case then mismatches its expectation instead of calling value() on an error.
std::string merged(std::optional<std::string_view> existing) {
    auto result = merge_window_placement(existing);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : std::string();
}

TEST(BrowserProfileDir, FirstSetVariableDecides) {
    struct Case {
        std::map<std::string, std::string> env;
        PathStyle style;
        std::string expected;
    };
    // The cases show the order of preference: a non-empty LOCALAPPDATA, then a non-empty HOME,
    // then the OS temp folder, with an empty variable counted as unset. A trailing separator on
    // the base is not doubled ("D:\Data\" gives "D:\Data\..."). On Windows style, HOME is joined
    // with a backslash but keeps its forward-slash ".local/share" tail. With no temp folder set,
    // the fake reports "TMP", as the last three expectations show.
    const Case cases[] = {
        {{{"LOCALAPPDATA", "C:\\Users\\Ann Lee\\AppData\\Local"}, {"HOME", "C:\\Users\\ann"}},
         PathStyle::windows,
         "C:\\Users\\Ann Lee\\AppData\\Local\\Brevant\\Corvane\\browser-app"},
        {{{"LOCALAPPDATA", "D:\\Data\\"}},
         PathStyle::windows,
         "D:\\Data\\Brevant\\Corvane\\browser-app"},
        {{{"HOME", "C:\\Users\\ann"}},
         PathStyle::windows,
         "C:\\Users\\ann\\.local/share/brevant/corvane/browser-app"},
        {{{"HOME", "/home/ann"}},
         PathStyle::posix,
         "/home/ann/.local/share/brevant/corvane/browser-app"},
        {{{"LOCALAPPDATA", ""}, {"HOME", "/home/ann"}},
         PathStyle::posix,
         "/home/ann/.local/share/brevant/corvane/browser-app"},
        {{{"HOME", ""}}, PathStyle::posix, "TMP/brevant-corvane-browser-app"},
        {{}, PathStyle::windows, "TMP\\brevant-corvane-browser-app"},
        {{}, PathStyle::posix, "TMP/brevant-corvane-browser-app"},
    };
    for (const auto& c : cases) {
        // A new fake per case, so no variable from one case carries into the next.
        FakeLauncherOs os;
        os.env = c.env;
        EXPECT_EQ(browser_profile_dir(os, c.style), c.expected);
    }
    FakeLauncherOs os;
    // The temp folder ends in a backslash; the result must not double it.
    os.temp = "C:\\Temp\\";
    EXPECT_EQ(browser_profile_dir(os, PathStyle::windows), "C:\\Temp\\brevant-corvane-browser-app");
}

TEST(PreferencesMerge, NoFileOrUnusableContentGivesTheFreshDocument) {
    // 600 nested arrays inside an object: the merge must refuse this depth and fall back to FRESH.
    const std::string deep = "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}";
    // Every input here yields FRESH: no file, blank text, non-object top-level JSON, a leading
    // byte-order mark, trailing text, a trailing comma, and malformed UTF-8 or a lone surrogate
    // escape in a string or key. The sv suffix keeps the embedded zero bytes; built from a plain
    // string literal, the view would end at the first zero.
    const std::optional<std::string_view> inputs[] = {
        std::nullopt,
        "",
        "   ",
        "not json",
        "[]",
        "null",
        "\"text\"",
        "42",
        "true",
        "\xEF\xBB\xBF{\"a\":1}",
        "{\"a\":1} trailing",
        "{}{}",
        "{\"a\":1,}",
        "{\"a\":\"\xFF\"}",
        "{\"a\":\"\xC0\xAF\"}",
        "{\"a\":\"\xED\xA0\x80\"}",
        "{\"\xF4\x90\x80\x80\":1}",
        "{\"a\":\"\\ud800\"}",
        deep,
        // A zero byte is no end of input: what follows it is trailing text like any other.
        "{\"a\":1}\0"sv,
        "{\"a\":1}\0{\"b\":2}"sv,
        "{\"a\":1} \0 garbage"sv,
        "{\"a\":\"x\0y\"}"sv,
        "{\"a\":1,\0\"b\":2}"sv,
        "\0{\"a\":1}"sv,
    };
    for (const auto& input : inputs) {
        // The failure message shows at most the first 40 bytes of the input, or "no file" for
        // nullopt.
        EXPECT_EQ(merged(input), FRESH) << (input ? std::string(*input).substr(0, 40) : "no file");
    }
}

TEST(PreferencesMerge, KeepsEverythingElseSortedAndReplacesOnlyThePlacement) {
    // Leading and trailing whitespace, unsorted keys at every depth, a string where
    // app_window_placement should be, and an extra work_area_left key inside window_placement.
    const std::string input =
        "\n\t {\"zeta\":{\"y\":[{\"d\":1,\"c\":2},\"/\"],\"b\":null},"
        "\"browser\":{\"window_placement\":{\"left\":5,\"top\":7,"
        "\"work_area_left\":0},\"show_home_button\":true,"
        "\"app_window_placement\":\"old\",\"Zoom\":1.5},"
        "\"é\":\"日本\",\"Z\":-7,\"big\":18446744073709551615,\"neg\":-0.25,"
        "\"exp\":1e3,\"esc\":\"q\\\"b\\\\c\\u0001\\/\\u00e9\",\"a\":false} \r\n";
    const std::string expected =
        std::string("{\"Z\":-7,\"a\":false,\"big\":18446744073709551615,") +
        "\"browser\":{\"Zoom\":1.5,\"app_window_placement\":" + std::string(PLACEMENT) +
        ",\"show_home_button\":true,\"window_placement\":" + std::string(PLACEMENT) + "}," +
        "\"esc\":\"q\\\"b\\\\c\\u0001/é\",\"exp\":1000.0,\"neg\":-0.25," +
        "\"zeta\":{\"b\":null,\"y\":[{\"c\":2,\"d\":1},\"/\"]},\"é\":\"日本\"}";
    const std::string once = merged(input);
    EXPECT_EQ(once, expected);
    // A second launch writes the same content again.
    EXPECT_EQ(merged(once), once);
}

TEST(PreferencesMerge, BrowserMemberOfAnotherTypeBecomesAnObject) {
    // Every non-object "browser", and also an empty object, ends as FRESH's browser object.
    for (const char* browser : {"null", "5", "\"text\"", "true", "[1,2]", "{}"}) {
        const std::string input = std::string("{\"a\":1,\"browser\":") + browser + "}";
        // "a" sorts before "browser", so the expectation is "a":1 followed by FRESH without its
        // opening brace.
        EXPECT_EQ(merged(input), "{\"a\":1," + std::string(FRESH).substr(1)) << browser;
    }
}

TEST(WriteWindowPlacement, ReadsMergesAndReplacesTheFile) {
    // The folder "D" joined with a backslash, the Windows-style path the function reads and
    // replaces.
    const std::string prefs = "D\\Preferences";
    struct Case {
        const char* what;
        std::optional<std::string> content;
        std::optional<std::string> read_error;
        std::optional<std::string> replace_error;
        std::optional<std::string> status_error;
        std::optional<std::string> final_content;
    };
    // For "kept member", "x" sorts after "browser", so the expectation is FRESH without its
    // closing brace, followed by ,"x":1}. In both failure cases the status carries the OS message
    // word for word.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string(FRESH)},
        {"kept member", "{\"x\":1}", std::nullopt, std::nullopt, std::nullopt,
         std::string(FRESH.substr(0, FRESH.size() - 1)) + ",\"x\":1}"},
        {"not json", "garbage", std::nullopt, std::nullopt, std::nullopt, std::string(FRESH)},
        // Settings we could not read are never overwritten.
        {"unreadable", "{\"x\":1}", "The file is in use.", std::nullopt, "The file is in use.",
         "{\"x\":1}"},
        {"write fails", "{\"x\":1}", std::nullopt, "Disk full.", "Disk full.", "{\"x\":1}"},
    };
    for (const auto& c : cases) {
        FakeLauncherOs os;
        // A case without content leaves Preferences absent, and reading it counts as no file
        // rather than an error.
        if (c.content) os.files[prefs] = *c.content;
        if (c.read_error) os.unreadable[prefs] = *c.read_error;
        os.replace_error = c.replace_error;
        const Status status = write_window_placement(os, "D", PathStyle::windows);
        EXPECT_EQ(status.ok(), !c.status_error) << c.what;
        if (c.status_error) {
            EXPECT_EQ(status.error(), *c.status_error) << c.what;
        }
        // Compared as optionals: in the "missing" case the file must now exist and hold FRESH.
        EXPECT_EQ(os.files[prefs], c.final_content) << c.what;
    }
}

}  // namespace
}  // namespace corvane
