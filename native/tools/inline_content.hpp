#pragma once

// Finds the inline script and style content of an HTML page: the text that a content security
// policy admits only by its digest. Shared by the asset table generator and its tests.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

enum class InlineKind { script, style };

struct InlineContent {
    InlineKind kind;
    std::string_view text;  // exactly the bytes between the start tag and the end tag

    bool operator==(const InlineContent&) const = default;
};

namespace detail {

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Position of `needle` (lower case) in `text` from `from`, ignoring ASCII case; npos if absent.
inline std::size_t find_ignoring_case(std::string_view text, std::string_view needle,
                                      std::size_t from) {
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

struct StartTag {
    std::string name;  // lower case
    bool has_src = false;
    std::size_t end = 0;  // just past the closing '>'
};

// Reads the start tag whose '<' is at `at`; attribute values may hold '>' inside quotes.
inline StartTag read_start_tag(std::string_view html, std::size_t at) {
    StartTag tag;
    std::size_t i = at + 1;
    while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') {
        tag.name += lower(html[i++]);
    }
    while (i < html.size() && html[i] != '>') {
        if (is_space(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        std::string attribute;
        while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/' &&
               html[i] != '=') {
            attribute += lower(html[i++]);
        }
        if (attribute == "src") {
            tag.has_src = true;
        }
        while (i < html.size() && is_space(html[i])) {
            ++i;
        }
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) {
                ++i;
            }
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const std::size_t close = html.find(html[i], i + 1);
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') {
                    ++i;
                }
            }
        }
    }
    tag.end = i < html.size() ? i + 1 : html.size();
    return tag;
}

}  // namespace detail

inline std::vector<InlineContent> find_inline_content(std::string_view html) {
    using namespace detail;
    std::vector<InlineContent> found;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i).starts_with("<!--")) {
            const std::size_t close = html.find("-->", i + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        if (i + 1 < html.size() &&
            (html[i + 1] == '!' || html[i + 1] == '/' || html[i + 1] == '?')) {
            const std::size_t close = html.find('>', i);
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        const StartTag tag = read_start_tag(html, i);
        i = tag.end;
        if (tag.name != "script" && tag.name != "style") {
            continue;
        }
        // Script and style hold raw text: it ends at the first matching end tag, whatever it holds.
        const std::size_t close = find_ignoring_case(html, "</" + tag.name, i);
        const std::size_t text_end = close == std::string_view::npos ? html.size() : close;
        const std::string_view text = html.substr(i, text_end - i);
        if (tag.name == "style") {
            found.push_back({InlineKind::style, text});
        } else if (!tag.has_src) {
            found.push_back({InlineKind::script, text});
        }
        i = text_end;
    }
    return found;
}

}  // namespace corvane::tools
