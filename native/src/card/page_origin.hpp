#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Scheme, host and port of an address, scheme and host in lower case, the port filled in from the
// scheme when the address names none (-1 when the scheme has no default).
struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;

    bool operator==(const Origin&) const = default;
};

// The origin of a hierarchical address ("scheme://host[:port]..."), for the web's schemes and for a
// scheme of the program's own ("corvane-app://card/..."); nothing for any address this strict
// reading cannot place: no "//", user information, an empty or odd host, a bad port.
std::optional<Origin> parse_origin(std::string_view url);

// The asset key an address of the origin `own` asks for: its path without query or fragment,
// "/index.html" for the bare origin. Nothing for an address of any other origin.
std::optional<std::string> asset_key_for(const Origin& own, std::string_view url);

}  // namespace corvane
