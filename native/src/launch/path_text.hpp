#pragma once

#include <string>
#include <string_view>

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

}  // namespace corvane
