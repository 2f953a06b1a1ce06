// The log file on Windows: %LOCALAPPDATA%\Brevant\Corvane\logs, a lock file beside the log taken
// with LockFileEx, and appends through a handle opened for appending only.
#include "base/log_file.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_api.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane {
namespace {

constexpr wchar_t LOCK_FILE_NAME[] = L"corvane.log.lock";
// A writer holds the lock for one small append; one that held it longer is stuck, and the line is
// then given up rather than the program's thread.
constexpr ULONGLONG LOCK_WAIT_MS = 500;
// Sleep rounds up to the system's timer period (15.6 ms unless some program asked for finer), so
// the wait is measured by the clock; counting the pauses would wait about eight times too long.
constexpr DWORD LOCK_RETRY_MS = 2;

class Win32LogLock : public LogLock {
  public:
    explicit Win32LogLock(UniqueKernelHandle file) : file_(std::move(file)) {}
    ~Win32LogLock() override {
        OVERLAPPED whole{};
        UnlockFileEx(file_.get(), 0, MAXDWORD, MAXDWORD, &whole);
    }

  private:
    UniqueKernelHandle file_;
};

std::uint64_t as_number(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

class Win32LogFileOs : public LogFileOs {
  public:
    std::string log_folder() override {
        wchar_t value[MAX_PATH + 1];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH + 1);
        if (length == 0 || length > MAX_PATH) return {};
        return windows_log_folder(to_utf8(std::wstring_view(value, length)));
    }

    std::string platform_name() override { return "Windows x64"; }

    LogTime now() override {
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        SYSTEMTIME local = utc;
        if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
        FILETIME utc_file{};
        FILETIME local_file{};
        SystemTimeToFileTime(&utc, &utc_file);
        SystemTimeToFileTime(&local, &local_file);
        // 100-nanosecond units; time zones differ from UTC by whole minutes.
        const auto difference =
            static_cast<std::int64_t>(as_number(local_file) - as_number(utc_file));
        return LogTime{local.wYear,         local.wMonth,
                       local.wDay,          local.wHour,
                       local.wMinute,       local.wSecond,
                       local.wMilliseconds, static_cast<int>(difference / 600'000'000)};
    }

    std::uint32_t process_id() override { return GetCurrentProcessId(); }

    bool create_folders(const std::string& folder) override {
        // Each folder on the way down, by hand: the shell's helper may load libraries, and the log
        // is kept before the program restricts where libraries come from.
        const std::wstring path = to_utf16(folder);
        for (std::size_t at = path.find_first_of(L"\\/", 3); at != std::wstring::npos;
             at = path.find_first_of(L"\\/", at + 1)) {
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        }
        CreateDirectoryW(path.c_str(), nullptr);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::unique_ptr<LogLock> lock(const std::string& folder) override {
        const std::wstring path = to_utf16(folder) + L"\\" + LOCK_FILE_NAME;
        UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return nullptr;
        const ULONGLONG deadline = GetTickCount64() + LOCK_WAIT_MS;
        while (true) {
            OVERLAPPED whole{};
            if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           MAXDWORD, MAXDWORD, &whole)) {
                return std::make_unique<Win32LogLock>(std::move(file));
            }
            if (GetTickCount64() >= deadline) return nullptr;
            Sleep(LOCK_RETRY_MS);
        }
    }

    std::optional<std::uint64_t> file_size(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(to_utf16(path).c_str(), GetFileExInfoStandard, &data)) {
            return std::nullopt;
        }
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }

    bool rename_over(const std::string& from, const std::string& to) override {
        return MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

    bool append(const std::string& path, std::string_view bytes) override {
        // Append access only: every write lands at the file's end, whoever else writes it.
        UniqueKernelHandle file(CreateFileW(to_utf16(path).c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) &&
               written == bytes.size();
    }
};

}  // namespace

std::unique_ptr<LogFileOs> make_system_log_file_os() {
    return std::make_unique<Win32LogFileOs>();
}

}  // namespace corvane
