// The backend's UTF-8/UTF-16 conversion and system error texts.
#include <gtest/gtest.h>

#include "shell/win32/text_win32.hpp"

namespace corvane::shell::win32 {
namespace {

TEST(Win32Text, ConvertsBothWaysAndReplacesWhatIsNotUnicode) {
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    const Case round_trips[] = {
        {"", L""},
        {"C:\\Program Files\\x.exe", L"C:\\Program Files\\x.exe"},
        {"n\xC3\xA4me \xE2\x9C\x93 \xF0\x9F\x98\x80", L"n\u00e4me \u2713 \U0001F600"},
    };
    for (const auto& c : round_trips) {
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(to_utf8(c.utf16), c.utf8);
    }
    EXPECT_EQ(to_utf16("a\xFF"
                       "b"),
              L"a\uFFFDb");
    EXPECT_EQ(to_utf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Win32Text, SystemErrorTextsAreSingleTrimmedLines) {
    const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
    EXPECT_EQ(system_error_text(0x2FFFFFFF), "Windows error 805306367");
}

}  // namespace
}  // namespace corvane::shell::win32
