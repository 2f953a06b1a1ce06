#include <windows.h>

#include "../lib/utf16.hpp"
#include "win32_text.hpp"

namespace corvane {

std::wstring to_wide(std::string_view text) {
    const std::u16string wide = utf8_to_utf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::optional<std::string> from_wide_strict(std::wstring_view text) {
    return utf16_to_utf8_strict(std::u16string(text.begin(), text.end()));
}

std::string from_wide(std::wstring_view text) {
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
}

std::string windows_error_text(unsigned long code, std::string_view subject) {
    wchar_t buffer[512];
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::string text = from_wide(std::wstring_view(buffer, length));
    // System messages end with a line break; diagnostics are single lines.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    for (auto at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + subject.size())) {
        text.replace(at, 2, subject);
    }
    return text;
}

std::string last_error_text(std::string_view subject) {
    return windows_error_text(::GetLastError(), subject);
}

}  // namespace corvane
