#include "platform/win32/restart_after_update.hpp"

#include <shellapi.h>

#include <string>

#include "base/diagnostics.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {

void register_restart_after_update(const std::function<HRESULT(const wchar_t*, DWORD)>& registrar) {
    const std::wstring command_line(RESTARTED_ARGUMENT);
    const HRESULT registered =
        registrar ? registrar(command_line.c_str(), RESTART_FLAGS)
                  : RegisterApplicationRestart(command_line.c_str(), RESTART_FLAGS);
    if (FAILED(registered)) {
        write_diagnostic("restart registration failed: " +
                         system_error_text(static_cast<DWORD>(registered)));
    }
}

bool is_restarted_start(const wchar_t* command_line) {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(command_line, &count);
    const UniqueLocal owner(reinterpret_cast<HLOCAL>(list));
    return list != nullptr && count == 2 && std::wstring_view(list[1]) == RESTARTED_ARGUMENT;
}

}  // namespace corvane::shell::win32
