#include "card/asset_lookup.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "card/decompress_asset.hpp"

namespace corvane {

std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetTable& table,
                                                      std::string_view key) {
    for (const AssetEntry& entry : table.entries) {
        if (entry.key != key) {
            continue;
        }
        auto bytes = decompress_asset(entry.stored);
        if (!bytes) {
            write_diagnostic("asset " + std::string(key) + " failed: " + bytes.error());
            return std::nullopt;
        }
        return std::move(bytes).value();
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) {
    return lookup_asset(ASSET_TABLE, key);
}

std::vector<CspDigest> csp_digests_for(const AssetTable& table, std::string_view page_key) {
    std::vector<CspDigest> digests(table.global_digests.begin(), table.global_digests.end());
    for (const PageDigests& page : table.page_digests) {
        if (page.page_key == page_key) {
            digests.insert(digests.end(), page.digests.begin(), page.digests.end());
            break;
        }
    }
    return digests;
}

std::vector<CspDigest> csp_digests_for(std::string_view page_key) {
    return csp_digests_for(ASSET_TABLE, page_key);
}

}  // namespace corvane
