#pragma once

// Which files of the page folder go into the program. Header-only: used by the asset table step.
//
// In a git checkout these are the folder's tracked files, as they are in the working tree: an
// untracked file or an editor's backup lying there never ends up inside the program. A source tree
// that is no git checkout (an unpacked archive) has nothing to ask, so there every regular file
// counts except hidden ones and the usual editor leftovers.

#include <stdio.h>  // popen, pclose

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

struct PageFiles {
    std::vector<std::string> paths;  // below the folder, "/" between names, sorted
    bool from_git = false;
};

namespace detail {

inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

inline bool is_leftover(std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view name = relative.substr(start, end - start);
        if (name.starts_with('.') || name.starts_with('#')) return true;
        start = end + 1;
    }
    const std::string_view name = relative.substr(relative.rfind('/') + 1);
    for (const std::string_view suffix : {"~", ".swp", ".swo", ".bak", ".orig", ".rej", ".tmp"}) {
        if (name.ends_with(suffix)) return true;
    }
    return false;
}

// The tracked files below `folder`, or false when git cannot tell (no git, no checkout).
inline bool tracked_files(const std::filesystem::path& folder, std::vector<std::string>& out) {
    const std::string command =
        "git -C " + shell_quoted(folder.string()) + " ls-files -z --cached -- . 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string listing;
    std::array<char, 4096> buffer;
    for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        listing.append(buffer.data(), got);
    }
    if (pclose(pipe) != 0) return false;
    for (std::size_t start = 0, end; (end = listing.find('\0', start)) != std::string::npos;
         start = end + 1) {
        out.push_back(listing.substr(start, end - start));
    }
    return true;
}

}  // namespace detail

inline PageFiles page_files(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    PageFiles files;
    std::vector<std::string> tracked;
    if (detail::tracked_files(folder, tracked) && !tracked.empty()) {
        files.from_git = true;
        for (const auto& path : tracked) {
            // A tracked file deleted in the working tree is on its way out: leave it out.
            if (fs::is_regular_file(folder / path)) files.paths.push_back(path);
        }
    } else {
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            const std::string relative = fs::relative(item.path(), folder).generic_string();
            if (item.is_regular_file() && !detail::is_leftover(relative)) {
                files.paths.push_back(relative);
            }
        }
    }
    std::sort(files.paths.begin(), files.paths.end());
    return files;
}

}  // namespace corvane::tools
