#include "card/page_origin.hpp"

namespace corvane {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Letters, digits, '-' and '.': a registered name as our own origin spells it. Anything else
// (percent escapes, brackets, blanks, controls) is a host we never serve from, and refusing it
// spares us agreeing with every browser on how it would be read.
bool is_plain_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.') return false;
    }
    return true;
}

int default_port(std::string_view scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return -1;
}

}  // namespace

std::optional<Origin> parse_origin(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
    Origin origin;
    for (char c : url.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        origin.scheme += lower(c);
    }

    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    // Browsers end the authority at a backslash too, so we do as well.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host = authority;
    origin.port = default_port(origin.scheme);
    if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
        host = authority.substr(0, port_colon);
        const std::string_view port = authority.substr(port_colon + 1);
        if (!port.empty()) {
            int value = 0;
            for (char c : port) {
                if (!is_digit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
                if (value > 65535) return std::nullopt;
            }
            origin.port = value;
        }
    }
    if (!is_plain_host(host)) return std::nullopt;
    for (char c : host) origin.host += lower(c);
    return origin;
}

std::optional<std::string> asset_key_for(const Origin& own, std::string_view url) {
    const std::optional<Origin> origin = parse_origin(url);
    if (!origin || *origin != own) return std::nullopt;
    const std::size_t authority = url.find("://") + 3;
    const std::size_t path_start = url.find_first_of("/?#", authority);
    if (path_start == std::string_view::npos || url[path_start] != '/')
        return std::string("/index.html");
    const std::string_view path =
        url.substr(path_start, url.find_first_of("?#", path_start) - path_start);
    if (path == "/") return std::string("/index.html");
    return std::string(path);
}

}  // namespace corvane
