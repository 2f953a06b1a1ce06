#include "card/content_policy.hpp"

#include <algorithm>
#include <vector>

#include "card/asset_lookup.hpp"
#include "core/configuration.hpp"

namespace corvane {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view extension_of(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return key.substr(dot + 1);
}

struct Directive {
    std::string name;     // as written
    std::string sources;  // the source list after the name, trimmed
};

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const auto end = policy.find(';');
        const std::string_view text = trim(policy.substr(0, end));
        policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
        if (text.empty()) {
            continue;
        }
        const auto name_end = std::find_if(text.begin(), text.end(), is_space) - text.begin();
        directives.push_back({std::string(text.substr(0, static_cast<std::size_t>(name_end))),
                              std::string(trim(text.substr(static_cast<std::size_t>(name_end))))});
    }
    return directives;
}

Directive* find_directive(std::vector<Directive>& directives, std::string_view name) {
    for (Directive& d : directives) {
        if (equals_ignoring_case(d.name, name)) {
            return &d;
        }
    }
    return nullptr;
}

void add_sources(std::vector<Directive>& directives, std::string_view name,
                 const std::vector<std::string_view>& sources) {
    if (sources.empty()) {
        return;
    }
    Directive* directive = find_directive(directives, name);
    if (!directive) {
        // Without its own directive the kind falls back to default-src; a new directive must keep
        // what default-src allowed. Without either, nothing is restricted and nothing is added.
        const Directive* fallback = find_directive(directives, "default-src");
        if (!fallback) {
            return;
        }
        directives.push_back({std::string(name), fallback->sources});
        directive = &directives.back();
    }
    // 'none' cannot stand beside other sources.
    if (equals_ignoring_case(directive->sources, "'none'")) {
        directive->sources.clear();
    }
    for (std::string_view source : sources) {
        if (!directive->sources.empty()) {
            directive->sources += ' ';
        }
        directive->sources += source;
    }
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
    struct Kind {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Kind KINDS[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
    };
    const std::string_view extension = extension_of(key);
    for (const Kind& kind : KINDS) {
        if (equals_ignoring_case(extension, kind.extension)) {
            return kind.type;
        }
    }
    return "application/octet-stream";
}

bool is_html_page(std::string_view key) {
    return content_type_for(key).starts_with("text/html");
}

std::string add_digests_to_policy(std::string_view policy, std::span<const CspDigest> digests) {
    std::vector<std::string_view> script_sources;
    std::vector<std::string_view> style_sources;
    for (const CspDigest& digest : digests) {
        (digest.kind == CspDigestKind::script ? script_sources : style_sources)
            .push_back(digest.source);
    }
    // Note for style digests: a browser ignores 'unsafe-inline' once a hash is listed beside it.
    std::vector<Directive> directives = parse_policy(policy);
    add_sources(directives, "script-src", script_sources);
    add_sources(directives, "style-src", style_sources);

    std::string text;
    for (const Directive& d : directives) {
        if (!text.empty()) {
            text += "; ";
        }
        text += d.name;
        if (!d.sources.empty()) {
            text += ' ';
            text += d.sources;
        }
    }
    return text;
}

std::string content_security_policy_for(std::string_view page_key) {
    const std::vector<CspDigest> digests = csp_digests_for(page_key);
    return add_digests_to_policy(APP_CONFIGURATION.content_security_policy, digests);
}

}  // namespace corvane
