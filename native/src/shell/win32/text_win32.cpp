/*
 * Wraps the program's UTF-8/UTF-16 conversions for wide-character Win32 calls and turns system
 * error codes into one-line UTF-8 texts; last_error_text feeds GetLastError into
 * system_error_text.
 */
#include "text_win32.hpp"

#include "../../lib/utf16.hpp"
#include "unique_handle_win32.hpp"

namespace corvane::shell::win32 {

std::wstring to_utf16(std::string_view text) {
    const std::u16string converted = utf8_to_utf16(text);
    // Each UTF-16 code unit is copied into one wchar_t, which is 16 bits on Windows, so surrogate
    // pairs pass through unchanged.
    return std::wstring(converted.begin(), converted.end());
}

std::string to_utf8(std::wstring_view text) {
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
}

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Frees the buffer that FormatMessageW allocated, on every return path, and holds nothing when
    // the call failed and left it null.
    const UniqueLocal owner(buffer);
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    // System messages end with ".\r\n"; error texts here are single lines.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'\t' || text.back() == L'.')) {
        text.remove_suffix(1);
    }
    std::string result = to_utf8(text);
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // An unknown code, or a message made only of dots and whitespace, falls back to the number,
    // e.g. "Windows error 1234".
    if (result.empty()) result = "Windows error " + std::to_string(code);
    return result;
}

std::string last_error_text() {
    return system_error_text(GetLastError());
}

}  // namespace corvane::shell::win32
