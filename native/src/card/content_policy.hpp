#pragma once

#include <span>
#include <string>
#include <string_view>

#include "card/asset_table.hpp"

namespace corvane {

// The Content-Type sent with an asset, chosen by the extension of its key.
std::string_view content_type_for(std::string_view key);

// Whether the asset is an HTML page, which is served with a content security policy.
bool is_html_page(std::string_view key);

// `policy` with every script digest added to its script-src directive and every style digest to
// its style-src directive.
std::string add_digests_to_policy(std::string_view policy, std::span<const CspDigest> digests);

// The policy sent with the HTML page `page_key`: the configured policy and the page's digests.
std::string content_security_policy_for(std::string_view page_key);

}  // namespace corvane
