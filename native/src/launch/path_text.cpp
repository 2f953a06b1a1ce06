/*
 * Path helpers for the launcher: joining path texts with the style's separator, and reading a
 * folder from an environment variable.
 */
#include "launch/path_text.hpp"

namespace corvane {

std::string join_path(PathStyle style, std::string_view left, std::string_view right) {
    std::string out(left);
    // An empty left still gets a separator, so a posix join of "" and "x" gives "/x".
    const char last = left.empty() ? '\0' : left.back();
    const bool has_separator =
        style == PathStyle::windows ? (last == '\\' || last == '/') : last == '/';
    if (!has_separator) out += style == PathStyle::windows ? '\\' : '/';
    out += right;
    return out;
}

std::optional<std::string> folder_variable(LauncherOs& os, std::string_view name) {
    auto value = os.environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace corvane
