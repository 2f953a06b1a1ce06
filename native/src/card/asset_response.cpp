#include "card/asset_response.hpp"

#include "card/asset_lookup.hpp"
#include "card/content_policy.hpp"

namespace corvane {

std::optional<AssetResponse> asset_response(std::string_view key) {
    auto body = lookup_asset(key);
    if (!body) {
        return std::nullopt;
    }
    AssetResponse response{std::move(*body), content_type_for(key), {}};
    if (is_html_page(key)) {
        response.content_security_policy = content_security_policy_for(key);
    }
    return response;
}

}  // namespace corvane
