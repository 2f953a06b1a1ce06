#include "path_text.hpp"

namespace corvane {

std::string join_path(PathStyle style, std::string_view left, std::string_view right) {
    std::string out(left);
    const char last = left.empty() ? '\0' : left.back();
    const bool has_separator =
        style == PathStyle::windows ? (last == '\\' || last == '/') : last == '/';
    if (!has_separator) out += style == PathStyle::windows ? '\\' : '/';
    out += right;
    return out;
}

}  // namespace corvane
