#include "platform/win32/login_entry_start.hpp"

#include "platform/win32/win32_api.hpp"

#include <shellapi.h>

#include "base/diagnostics.hpp"
#include "core/configuration.hpp"
#include "platform/win32/login_start.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {

bool is_login_entry_start(const wchar_t* command_line) {
    int count = 0;
    wchar_t** list = CommandLineToArgvW(command_line, &count);
    const UniqueLocal owner(reinterpret_cast<HLOCAL>(list));
    return list != nullptr && count == 2 && std::wstring_view(list[1]) == LOGIN_ENTRY_ARGUMENT;
}

int write_own_login_entry() {
    auto path = running_program_path();
    if (!path) {
        write_diagnostic("failed to enable login autostart: the program path cannot be read: " +
                         path.error());
        return 1;
    }
    const LoginEntry entry{to_utf16(PACKAGE_METADATA.name), login_command(path.value())};
    if (const Status written = write_login_entry(entry); !written) {
        write_diagnostic("failed to enable login autostart: " + written.error());
        return 1;
    }
    return 0;
}

}  // namespace corvane::shell::win32
