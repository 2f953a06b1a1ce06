#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launch/launcher_os.hpp"

namespace corvane {

// Paths are plain UTF-8 text; only the separator that a join inserts differs between platforms.
enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::windows;
#else
inline constexpr PathStyle NATIVE_PATH_STYLE = PathStyle::posix;
#endif

// `left`, then `right`. A separator ("\" on Windows, "/" otherwise) goes between them unless `left`
// already ends with one ("\" or "/" on Windows); `right` is appended unchanged.
std::string join_path(PathStyle style, std::string_view left, std::string_view right);

// The folder named by an environment variable; nothing when the variable is unset, not valid
// Unicode, or empty (an empty folder would turn every path below it into one at the root).
std::optional<std::string> folder_variable(LauncherOs& os, std::string_view name);

}  // namespace corvane
