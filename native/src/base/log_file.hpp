#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The log file keeps every diagnostic line where a technician can find it: one file per user,
// appended line by line, rotated to one older file so that it never grows without bound.
inline constexpr std::string_view LOG_FILE_NAME = "corvane.log";
inline constexpr std::string_view OLD_LOG_FILE_NAME = "corvane.log.1";
inline constexpr std::uint64_t LOG_ROTATE_BYTES = 256 * 1024;

// A moment in local time, with that time's offset from UTC.
struct LogTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int utc_offset_minutes = 0;  // east of UTC positive
};

// Held while a process checks, rotates and appends; every process writing into the same folder
// takes the same lock, so neither lines nor rotations of two processes interleave.
class LogLock {
  public:
    virtual ~LogLock() = default;
};

// What the log file needs from the operating system. Paths are UTF-8; the log's files are named
// by joining the folder and a file name with `join_path`.
class LogFileOs {
  public:
    virtual ~LogFileOs() = default;

    // The folder the log lives in for this user; empty when the system names none.
    virtual std::string log_folder() = 0;
    // "Windows x64", "Linux x64": which build writes the log.
    virtual std::string platform_name() = 0;
    virtual LogTime now() = 0;
    virtual std::uint32_t process_id() = 0;

    // Creates the folder and every missing folder above it; true when it exists afterwards.
    virtual bool create_folders(const std::string& folder) = 0;
    // The folder's log lock, waiting a short while at most; null when not had in that time.
    virtual std::unique_ptr<LogLock> lock(const std::string& folder) = 0;
    // The file's size; nothing when it does not exist or cannot be read.
    virtual std::optional<std::uint64_t> file_size(const std::string& path) = 0;
    // Renames `from` over `to`, replacing it.
    virtual bool rename_over(const std::string& from, const std::string& to) = 0;
    // Appends the bytes in one write at the file's end, creating the file when missing.
    virtual bool append(const std::string& path, std::string_view bytes) = 0;
};

// This system's log file operations (native/src/platform/<target>/log_file_os.cpp).
std::unique_ptr<LogFileOs> make_system_log_file_os();

// `folder` and `name` with the separator the folder already uses ("\" or "/").
std::string join_path(std::string_view folder, std::string_view name);

// "2026-12-17T09:15:02.123+01:00 [4242] text\n". Line breaks inside the text become spaces, so
// one diagnostic is always one line of the file.
std::string format_log_line(const LogTime& time, std::uint32_t process_id, std::string_view text);

// Appends one formatted line to the folder's log under its lock. When the line would take the file
// past LOG_ROTATE_BYTES, the file first becomes the old log (replacing an older one) and the line
// starts a new file. False when the line could not be written.
bool append_log_line(LogFileOs& os, const std::string& folder, std::string_view line);

// The log folders of the two platforms, from the user's environment.
//   Windows: %LOCALAPPDATA%\Brevant\Corvane\logs
//   Linux:   $XDG_STATE_HOME/brevant-corvane, or ~/.local/state/brevant-corvane when
//            XDG_STATE_HOME is unset, empty or not an absolute path.
// Empty when the variables needed are missing.
std::string windows_log_folder(std::optional<std::string> local_app_data);
std::string linux_log_folder(std::optional<std::string> xdg_state_home,
                             std::optional<std::string> home);

}  // namespace corvane
