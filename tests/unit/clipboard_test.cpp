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
        calls.push_back("wait 5");
    }
    calls.push_back("open");
    calls.insert(calls.end(), WRITE.begin(), WRITE.end());
    return calls;
}

TEST(ClipboardText, OpensOnALaterAttemptAfterWaitingFiveMillisecondsEachTime) {
    for (int failed = 0; failed < CLIPBOARD_OPEN_ATTEMPTS; ++failed) {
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

TEST(ClipboardText, GivesUpAfterSixAttemptsAndTouchesNothing) {
    FakeClipboard fake;
    fake.failed_opens = 1000;
    const Status status = set_clipboard_text(fake, "ab");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), HELD);
    EXPECT_EQ(fake.calls, (Calls{"open", "wait 5", "open", "wait 5", "open", "wait 5", "open",
                                 "wait 5", "open", "wait 5", "open"}));
    EXPECT_EQ(fake.content, u"previous");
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
