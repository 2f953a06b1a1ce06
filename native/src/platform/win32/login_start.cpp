#include "platform/win32/login_start.hpp"

#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

constexpr wchar_t RUN_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t APPROVED_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The first byte marks the entry as switched on; the rest is a time stamp left empty.
constexpr BYTE APPROVED_VALUE[12] = {0x02};
constexpr DWORD LONGEST_PATH = 32768;

Result<UniqueKey> open_for_writing(const wchar_t* path) {
    HKEY key = nullptr;
    const LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE,
                                           nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) return Error{system_error_text(static_cast<DWORD>(opened))};
    return UniqueKey(key);
}

}  // namespace

Result<std::wstring> running_program_path() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD written =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (written == 0) return Error{last_error_text()};
        if (written < path.size()) {
            path.resize(written);
            return path;
        }
        if (path.size() >= LONGEST_PATH) return Error{"the program path is too long"};
        path.resize(path.size() * 2);
    }
}

std::wstring login_command(std::wstring_view program_path) {
    std::wstring command = L"\"";
    command.append(program_path).append(L"\" ");
    return command;
}

Status write_login_entry(const LoginEntry& entry) {
    auto run = open_for_writing(RUN_KEY);
    if (!run) return Error{run.error()};
    const auto bytes = static_cast<DWORD>((entry.command.size() + 1) * sizeof(wchar_t));
    const LSTATUS written =
        RegSetValueExW(run.value().get(), entry.name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(entry.command.c_str()), bytes);
    if (written != ERROR_SUCCESS) return Error{system_error_text(static_cast<DWORD>(written))};

    // A system without the start-up settings key (a fresh profile) still starts the entry; the
    // key is created here, and when that is not possible the entry stays enabled anyway.
    auto approved = open_for_writing(APPROVED_KEY);
    if (!approved) return Ok{};
    const LSTATUS marked = RegSetValueExW(approved.value().get(), entry.name.c_str(), 0, REG_BINARY,
                                          APPROVED_VALUE, sizeof(APPROVED_VALUE));
    if (marked != ERROR_SUCCESS) return Error{system_error_text(static_cast<DWORD>(marked))};
    return Ok{};
}

}  // namespace corvane::shell::win32
