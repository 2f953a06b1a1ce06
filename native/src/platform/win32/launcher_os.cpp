#include "platform/win32/win32_api.hpp"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

#include "launch/portal_launcher.hpp"
#include "launch/window_constraint_thread.hpp"
#include "launch/windows_quoting.hpp"
#include "platform/win32/desktop_start.hpp"
#include "platform/win32/launcher_os.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_folder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD make_folder(const std::wstring& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return is_folder(path) ? ERROR_SUCCESS : ERROR_DIRECTORY;
    if (error != ERROR_PATH_NOT_FOUND) return error;
    std::wstring parent = path;
    while (!parent.empty() && (parent.back() == L'\\' || parent.back() == L'/')) parent.pop_back();
    const auto separator = parent.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator == 0) return error;
    parent.resize(separator);
    if (const DWORD parent_error = make_folder(parent); parent_error != ERROR_SUCCESS) {
        return parent_error;
    }
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS && is_folder(path) ? ERROR_SUCCESS : error;
}

// The sibling temporary file that replace_file writes before moving it over `target`.
std::wstring temporary_name(const std::wstring& target, DWORD process, unsigned number) {
    return target + L".tmp-" + std::to_wstring(process) + L"-" + std::to_wstring(number);
}

// The writer's process id when `name` is one of our temporary names for `base`, else 0.
DWORD temporary_owner(std::wstring_view name, std::wstring_view base) {
    const std::wstring prefix = std::wstring(base) + L".tmp-";
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const auto dash = name.find(L'-');
    if (dash == 0 || dash > 10 || dash + 1 >= name.size()) return 0;
    const auto digits = [](std::wstring_view text) {
        return text.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    };
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
    const unsigned long long value = std::stoull(std::wstring(name.substr(0, dash)));
    return value <= 0xFFFFFFFFull ? static_cast<DWORD>(value) : 0;
}

bool process_has_ended(DWORD process_id) {
    const UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// A writer ended between creating its temporary file and moving it leaves the file behind.
// Removes those of `target` whose writing process has ended; a temporary of a process that is
// still running (a concurrent write) is never touched. Best effort: nothing here can fail the
// write that has already succeeded.
void remove_stale_temporaries(const std::wstring& target) {
    const auto separator = target.find_last_of(L"\\/");
    const std::wstring folder =
        separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
    const std::wstring base =
        separator == std::wstring::npos ? target : target.substr(separator + 1);
    WIN32_FIND_DATAW found{};
    const UniqueFind search(::FindFirstFileW((target + L".tmp-*").c_str(), &found));
    if (!search) return;
    std::vector<std::wstring> stale;
    do {
        const DWORD owner = temporary_owner(found.cFileName, base);
        if (owner != 0 && owner != ::GetCurrentProcessId() && process_has_ended(owner)) {
            stale.push_back(folder + found.cFileName);
        }
    } while (::FindNextFileW(search.get(), &found));
    for (const auto& path : stale) ::DeleteFileW(path.c_str());
}

DWORD write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

// The web view's page colour is meant for the card's runtime only, which reads it from this
// process's environment when it starts; a browser started meanwhile (a click while the card opens)
// must not take it along. Gives this environment without it, or empty (inherit as it is) when the
// variable is not set.
std::wstring environment_for_children() {
    constexpr std::wstring_view CARD_ONLY = L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR=";
    if (::GetEnvironmentVariableW(std::wstring(CARD_ONLY.substr(0, CARD_ONLY.size() - 1)).c_str(),
                                  nullptr, 0) == 0) {
        return {};
    }
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return {};
    std::wstring result;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const bool card_only =
            text.size() >= CARD_ONLY.size() &&
            ::CompareStringOrdinal(text.data(), static_cast<int>(CARD_ONLY.size()),
                                   CARD_ONLY.data(), static_cast<int>(CARD_ONLY.size()),
                                   TRUE) == CSTR_EQUAL;
        if (!card_only) result.append(text).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(block);
    result.push_back(L'\0');
    if (result.size() == 1) result.push_back(L'\0');
    return result;
}

class Win32LauncherOs final : public LauncherOs {
  public:
    Win32LauncherOs(std::function<Status(std::string_view)> open_url,
                    std::function<bool()> above_desktop)
        : open_url_(std::move(open_url)), above_desktop_(std::move(above_desktop)) {}

    std::optional<std::string> environment(std::string_view name) override {
        const std::wstring wide_name = to_utf16(name);
        std::wstring value(64, L'\0');
        for (;;) {
            ::SetLastError(ERROR_SUCCESS);
            const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                           static_cast<DWORD>(value.size()));
            if (length == 0) {
                if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
                return std::string();
            }
            if (length < value.size()) {
                value.resize(length);
                return to_utf8_strict(value);
            }
            // The value grew beyond the buffer (or changed in between): ask again with its size.
            value.resize(length);
        }
    }

    bool is_regular_file(std::string_view path) override {
        // Opening for no access at all follows links and is not blocked by other openers' sharing.
        UniqueKernelHandle file(::CreateFileW(to_utf16(path).c_str(), 0, SHARE_ALL, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file) return false;
        BY_HANDLE_FILE_INFORMATION info;
        return ::GetFileInformationByHandle(file.get(), &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    Status create_folders(std::string_view path) override {
        const DWORD error = make_folder(to_utf16(path));
        if (error != ERROR_SUCCESS) return make_error(system_error_text(error));
        return Ok{};
    }

    Result<std::optional<std::string>> read_file(std::string_view path) override {
        UniqueKernelHandle file(::CreateFileW(to_utf16(path).c_str(), GENERIC_READ, SHARE_ALL,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return std::optional<std::string>();
            }
            return make_error(system_error_text(error));
        }
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
                return make_error(last_error_text());
            }
            if (got == 0) break;
            bytes.append(buffer, got);
        }
        return std::optional<std::string>(std::move(bytes));
    }

    Status replace_file(std::string_view path, std::string_view bytes) override {
        static std::atomic<unsigned> counter{0};
        const std::wstring target = to_utf16(path);
        std::wstring temporary;
        UniqueKernelHandle file;
        for (int tries = 0; tries < 100 && !file; ++tries) {
            temporary = temporary_name(target, ::GetCurrentProcessId(), counter.fetch_add(1));
            file = UniqueKernelHandle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file && ::GetLastError() != ERROR_FILE_EXISTS)
                return make_error(last_error_text());
        }
        if (!file) return make_error(system_error_text(ERROR_FILE_EXISTS));
        DWORD error = write_all(file.get(), bytes);
        if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) error = ::GetLastError();
        file.reset();
        if (error == ERROR_SUCCESS &&
            !::MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = ::GetLastError();
        }
        if (error != ERROR_SUCCESS) {
            ::DeleteFileW(temporary.c_str());
            return make_error(system_error_text(error));
        }
        remove_stale_temporaries(target);
        return Ok{};
    }

    std::string temp_folder() override {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
        if (length == 0 || length > MAX_PATH) return "C:\\Windows\\Temp\\";
        return to_utf8(std::wstring_view(buffer, length));
    }

    Result<std::uint32_t> create_process(std::string_view program,
                                         const std::vector<std::string>& arguments) override {
        if (above_desktop_ && above_desktop_()) return start_through_shell(program, arguments);
        const std::wstring application = to_utf16(program);
        // CreateProcessW may write into the command line, so it gets a buffer of its own.
        std::wstring command_line = to_utf16(windows_command_line(program, arguments));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // The explicit application name keeps the system from guessing the program from the
        // command line's first word.
        std::wstring environment = environment_for_children();
        if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                              CREATE_UNICODE_ENVIRONMENT,
                              environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                              &info)) {
            return make_error(last_error_text(program));
        }
        UniqueKernelHandle process(info.hProcess);
        UniqueKernelHandle thread(info.hThread);
        // The ticket list was asked for by the user (a click, or a second start that passed its
        // right on): let the browser bring its window to the front instead of flashing in the
        // taskbar. Without that right of our own this does nothing, as it should.
        (void)::AllowSetForegroundWindow(info.dwProcessId);
        return static_cast<std::uint32_t>(::GetProcessId(process.get()));
    }

    Status open_url(std::string_view url) override {
        if (!open_url_) return make_error("no URL opener is available");
        return open_url_(url);
    }

    Status start_window_constraint(std::uint32_t process_id) override {
        // A browser the desktop's shell started has no process id here: it keeps its own shape.
        if (process_id == 0) return Ok{};
        return start_window_constraint_thread(process_id);
    }

  private:
    static Result<std::uint32_t> start_through_shell(std::string_view program,
                                                     const std::vector<std::string>& arguments) {
        // The arguments quoted as on any command line, without the program in front.
        const std::string whole = windows_command_line(program, arguments);
        const std::string quoted_program = windows_command_line(program, {});
        std::string parameters = whole.substr(std::min(whole.size(), quoted_program.size()));
        if (!parameters.empty() && parameters.front() == ' ') parameters.erase(0, 1);
        if (const Status started =
                shell::win32::start_through_desktop(to_utf16(program), to_utf16(parameters));
            !started) {
            return make_error(started.error());
        }
        return std::uint32_t{0};
    }

    std::function<Status(std::string_view)> open_url_;
    std::function<bool()> above_desktop_;
};

}  // namespace

std::unique_ptr<LauncherOs> make_system_launcher_os(
    std::function<Status(std::string_view)> open_url) {
    return std::make_unique<Win32LauncherOs>(std::move(open_url), shell::win32::runs_above_desktop);
}

namespace shell::win32 {

std::unique_ptr<LauncherOs> make_win32_launcher_os(std::function<Status(std::string_view)> open_url,
                                                   std::function<bool()> above_desktop) {
    return std::make_unique<Win32LauncherOs>(std::move(open_url), std::move(above_desktop));
}

}  // namespace shell::win32

}  // namespace corvane
