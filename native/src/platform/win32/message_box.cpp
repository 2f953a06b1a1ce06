#include "platform/win32/message_box.hpp"

#include "platform/win32/win32_api.hpp"

#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {

void show_message_box(const MessageBox& box) {
    const std::wstring title = to_utf16(box.title);
    const std::wstring text = to_utf16(box.text);
    (void)MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace corvane::shell::win32
