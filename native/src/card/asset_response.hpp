#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What the shell sends for a request on the program's own origin.
struct AssetResponse {
    std::vector<std::uint8_t> body;
    std::string_view content_type;
    std::string content_security_policy;  // empty unless the asset is an HTML page
};

// The response for the asset `key` ("/" and the path), or nothing when no asset has that key.
std::optional<AssetResponse> asset_response(std::string_view key);

}  // namespace corvane
