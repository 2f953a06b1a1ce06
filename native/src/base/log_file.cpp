#include "base/log_file.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvane {

std::string join_path(std::string_view folder, std::string_view name) {
    const char separator = folder.find('\\') != std::string_view::npos ? '\\' : '/';
    std::string path(folder);
    if (!path.empty() && path.back() != separator) path += separator;
    path += name;
    return path;
}

std::string format_log_line(const LogTime& time, std::uint32_t process_id, std::string_view text) {
    const int offset = std::abs(time.utc_offset_minutes);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d [%lu] ",
                  time.year, time.month, time.day, time.hour, time.minute, time.second,
                  time.millisecond, time.utc_offset_minutes < 0 ? '-' : '+', offset / 60,
                  offset % 60, static_cast<unsigned long>(process_id));
    std::string line = stamp;
    for (const char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    return line;
}

bool append_log_line(LogFileOs& os, const std::string& folder, std::string_view line) {
    const std::string log = join_path(folder, LOG_FILE_NAME);
    const auto held = os.lock(folder);
    if (!held) return false;
    // A line longer than the whole limit still goes into a file of its own rather than nowhere.
    if (const auto size = os.file_size(log);
        size && *size > 0 && *size + line.size() > LOG_ROTATE_BYTES) {
        // Should the rename fail (the old file held open elsewhere), the line still goes into the
        // current file: the log runs over its limit rather than losing what just happened.
        (void)os.rename_over(log, join_path(folder, OLD_LOG_FILE_NAME));
    }
    return os.append(log, line);
}

std::string windows_log_folder(std::optional<std::string> local_app_data) {
    // Only an absolute path: a drive's ("C:\...") or a share's ("\\server\...").
    if (!local_app_data) return {};
    const std::string& base = *local_app_data;
    const bool drive = base.size() >= 3 && base[1] == ':' && (base[2] == '\\' || base[2] == '/');
    if (!drive && !base.starts_with("\\\\")) return {};
    return join_path(join_path(join_path(*local_app_data, "Brevant"), "Corvane"), "logs");
}

std::string linux_log_folder(std::optional<std::string> xdg_state_home,
                             std::optional<std::string> home) {
    // XDG's base directory rules ask to ignore a relative value.
    if (xdg_state_home && xdg_state_home->starts_with('/')) {
        return join_path(*xdg_state_home, "brevant-corvane");
    }
    if (!home || !home->starts_with('/')) return {};
    return join_path(join_path(*home, ".local/state"), "brevant-corvane");
}

}  // namespace corvane
