#include "platform/win32/message_box.hpp"

#include "platform/win32/win32_api.hpp"

#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {

void show_message_box(const MessageBox& box) {
    UINT icon = MB_ICONINFORMATION;
    if (box.icon == MessageIcon::warning) icon = MB_ICONWARNING;
    if (box.icon == MessageIcon::error) icon = MB_ICONERROR;
    const std::wstring title = to_utf16(box.title);
    const std::wstring text = to_utf16(box.text);
    (void)MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | icon);
}

}  // namespace corvane::shell::win32
