#include <gtest/gtest.h>

#include <algorithm>

#include "clipboard/clipboard.hpp"
#include "unit/fake_clipboard.hpp"

namespace corvane {
namespace {

using testing::FakeClipboard;
using Calls = std::vector<std::string>;

const std::string HELD(CLIPBOARD_HELD_ERROR);
const std::string FAILED(CLIPBOARD_WRITE_ERROR);

// The steps of a write once the clipboard is open, "ab" measuring 2 units.
const Calls WRITE = {"measure", "allocate 6", "lock", "convert", "unlock", "empty", "set", "close"};

Calls opens_then_write(int failed_opens) {
    Calls calls;
    for (int i = 0; i < failed_opens; ++i) {
        calls.push_back("open");
        calls.push_back("wait 10");
    }
    calls.push_back("open");
    calls.insert(calls.end(), WRITE.begin(), WRITE.end());
    return calls;
}

TEST(ClipboardText, OpensOnALaterAttemptAfterWaitingTenMillisecondsEachTime) {
    for (const int failed : {0, 1, 5, 40}) {
        FakeClipboard fake;
        fake.failed_opens = failed;
        const Status status = set_clipboard_text(fake, "ab");
        EXPECT_TRUE(status.ok()) << failed << ": " << status.error();
        EXPECT_EQ(fake.calls, opens_then_write(failed)) << failed;
        EXPECT_EQ(fake.content, std::u16string(u"ab\0", 3));
        EXPECT_EQ(fake.content_bytes, 6u);
        EXPECT_EQ(fake.live_blocks, 0);
        EXPECT_EQ(fake.misuses, 0);
    }
}

// The retries last half a second of clock time however coarse the system's pauses are: with
// Windows' 15.6 ms timer a count of pauses would wait much longer (or, counted the other way, give
// up long before a holder such as the Remote Desktop clipboard bridge lets go).
TEST(ClipboardText, KeepsTryingForHalfASecondByTheClock) {
    struct Case {
        int granularity_ms;
        int waits;  // until the clock has reached the patience
    };
    const Case cases[] = {{1, 50}, {16, 32}, {100, 5}, {700, 1}};
    for (const auto& c : cases) {
        FakeClipboard fake;
        fake.pause_granularity = std::chrono::milliseconds(c.granularity_ms);
        fake.failed_opens = 1000000;
        const Status status = set_clipboard_text(fake, "ab");
        ASSERT_FALSE(status.ok()) << c.granularity_ms;
        EXPECT_EQ(status.error(), HELD) << c.granularity_ms;
        Calls expected = {"open"};
        for (int i = 0; i < c.waits; ++i) {
            expected.push_back("wait 10");
            expected.push_back("open");
        }
        EXPECT_EQ(fake.calls, expected) << c.granularity_ms;
        EXPECT_EQ(fake.content, u"previous") << c.granularity_ms;
    }
}

TEST(ClipboardText, AHolderThatLetsGoWithinThePatienceLosesNoCopy) {
    struct Case {
        int held_ms;
        int granularity_ms;
        bool lands;
    };
    const Case cases[] = {{40, 16, true},
                          {150, 16, true},
                          {490, 16, true},
                          {500, 1, true},
                          // One last attempt after the pause that crossed the deadline.
                          {510, 16, true},
                          {700, 16, false}};
    for (const auto& c : cases) {
        FakeClipboard fake;
        fake.held_for = std::chrono::milliseconds(c.held_ms);
        fake.pause_granularity = std::chrono::milliseconds(c.granularity_ms);
        const Status status = set_clipboard_text(fake, "ab");
        EXPECT_EQ(status.ok(), c.lands) << c.held_ms;
        EXPECT_EQ(fake.content, c.lands ? std::u16string(u"ab\0", 3) : u"previous") << c.held_ms;
        EXPECT_FALSE(fake.is_open) << c.held_ms;
    }
}

TEST(ClipboardText, EachFailingStepGivesTheWriteErrorFreesTheBlockAndClosesOnce) {
    struct Case {
        std::string fail_step;
        bool short_conversion;
        Calls calls;
        std::u16string content_after;
    };
    const Case cases[] = {
        {"measure", false, {"open", "measure", "close"}, u"previous"},
        {"allocate", false, {"open", "measure", "allocate 6", "close"}, u"previous"},
        {"lock", false, {"open", "measure", "allocate 6", "lock", "free", "close"}, u"previous"},
        {"convert",
         false,
         {"open", "measure", "allocate 6", "lock", "convert", "unlock", "free", "close"},
         u"previous"},
        // An exception inside a step (memory running out) still frees and closes.
        {"convert-throws",
         false,
         {"open", "measure", "allocate 6", "lock", "convert", "free", "close"},
         u"previous"},
        {"",
         true,
         {"open", "measure", "allocate 6", "lock", "convert", "unlock", "free", "close"},
         u"previous"},
        // Emptying worked, so a refused write leaves the clipboard empty.
        {"set",
         false,
         {"open", "measure", "allocate 6", "lock", "convert", "unlock", "empty", "set", "free",
          "close"},
         u""},
    };
    for (const auto& c : cases) {
        FakeClipboard fake;
        fake.fail_step = c.fail_step;
        fake.short_conversion = c.short_conversion;
        const Status status = set_clipboard_text(fake, "ab");
        ASSERT_FALSE(status.ok()) << c.fail_step;
        EXPECT_EQ(status.error(), FAILED) << c.fail_step;
        EXPECT_EQ(fake.calls, c.calls) << c.fail_step;
        EXPECT_EQ(fake.content, c.content_after) << c.fail_step;
        EXPECT_EQ(fake.live_blocks, 0) << c.fail_step;
        EXPECT_EQ(fake.misuses, 0) << c.fail_step;
        EXPECT_FALSE(fake.is_open) << c.fail_step;
    }
}

TEST(ClipboardText, AFailedEmptyStillWrites) {
    FakeClipboard fake;
    fake.fail_step = "empty";
    EXPECT_TRUE(set_clipboard_text(fake, "ab").ok());
    EXPECT_EQ(fake.calls, opens_then_write(0));
    EXPECT_EQ(fake.content, std::u16string(u"ab\0", 3));
}

TEST(ClipboardText, BlockCountsUtf16UnitsPlusOneZeroUnit) {
    struct Case {
        std::string text;
        std::u16string units;  // terminator included
    };
    const Case cases[] = {
        {"", std::u16string(1, u'\0')},
        {"support@brevant.example", std::u16string(u"support@brevant.example\0", 24)},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         std::u16string(u"Gr\u00FC\u00DFe \u20AC\0", 8)},
        // Outside the Basic Multilingual Plane: two units each.
        {"a\xF0\x9F\x98\x80\xF0\x9D\x84\x9E", std::u16string(u"a\xD83D\xDE00\xD834\xDD1E\0", 6)},
    };
    for (const auto& c : cases) {
        FakeClipboard fake;
        EXPECT_TRUE(set_clipboard_text(fake, c.text).ok()) << c.text;
        EXPECT_EQ(fake.content, c.units) << c.text;
        EXPECT_EQ(fake.content_bytes, c.units.size() * 2) << c.text;
        EXPECT_EQ(fake.calls[2], "allocate " + std::to_string(c.units.size() * 2)) << c.text;
    }
}

}  // namespace
}  // namespace corvane
