#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "card/asset_table.hpp"

namespace corvane {

// The file bytes of the row whose key equals `key` byte for byte, or nothing. Each call decodes the
// stored stream into a new buffer owned by the caller; nothing is cached. A stream that does not
// decode (never the case for a table the build made) also gives nothing, with a diagnostic line.
std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetTable& table,
                                                      std::string_view key);
std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key);

// The digests a page's policy must admit: the global list, then the page's own row (if any).
std::vector<CspDigest> csp_digests_for(const AssetTable& table, std::string_view page_key);
std::vector<CspDigest> csp_digests_for(std::string_view page_key);

}  // namespace corvane
