// The UTF-8/UTF-16 conversions and system error texts of the Win32 code.
#include <gtest/gtest.h>

#include "platform/win32/win32_text.hpp"

namespace corvane {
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
        EXPECT_EQ(to_utf8_strict(c.utf16), c.utf8);
    }
    EXPECT_EQ(to_utf16("a\xFF"
                       "b"),
              L"a\uFFFDb");
    EXPECT_EQ(to_utf8(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(to_utf8_strict(std::wstring(L"a") + wchar_t(0xD800) + L"b"), std::nullopt);
}

TEST(Win32Text, SystemErrorTextsAreSingleTrimmedLines) {
    const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
    EXPECT_EQ(system_error_text(0x2FFFFFFF), "Windows error 805306367");
    // The description of a bad program names it in place of "%1".
    const std::string named = system_error_text(ERROR_BAD_EXE_FORMAT, "C:\\x.exe");
    EXPECT_NE(named.find("C:\\x.exe"), std::string::npos) << named;
    EXPECT_EQ(named.find("%1"), std::string::npos) << named;
}

}  // namespace
}  // namespace corvane
