#include "platform/win32/win32_text.hpp"

#include "base/utf16.hpp"
#include "platform/win32/unique_handle.hpp"

namespace corvane {

std::wstring to_utf16(std::string_view text) {
    const std::u16string converted = utf8_to_utf16(text);
    return std::wstring(converted.begin(), converted.end());
}

std::string to_utf8(std::wstring_view text) {
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
}

std::optional<std::string> to_utf8_strict(std::wstring_view text) {
    return utf16_to_utf8_strict(std::u16string(text.begin(), text.end()));
}

std::string system_error_text(DWORD code, std::string_view subject) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const UniqueLocal owner(buffer);
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    // System messages end with ".\r\n"; error texts here are single lines, often followed by more.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'\t' || text.back() == L'.')) {
        text.remove_suffix(1);
    }
    std::string result = to_utf8(text);
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (result.empty()) return "Windows error " + std::to_string(code);
    for (auto at = result.find("%1"); at != std::string::npos;
         at = result.find("%1", at + subject.size())) {
        result.replace(at, 2, subject);
    }
    return result;
}

std::string last_error_text(std::string_view subject) {
    return system_error_text(GetLastError(), subject);
}

}  // namespace corvane
