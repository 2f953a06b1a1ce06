#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane {

enum class CspDigestKind { script, style };

// A hash-source of the content security policy: 'sha256-<base64>' (53 characters).
struct CspDigest {
    CspDigestKind kind;
    std::string_view source;
};

// One page file: its key ("/" and the path below the page folder) and the file as a Brotli stream.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> stored;
};

struct PageDigests {
    std::string_view page_key;
    std::span<const CspDigest> digests;
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const CspDigest> global_digests;
    std::span<const PageDigests> page_digests;
};

// The page files compiled into the program.
extern const AssetTable ASSET_TABLE;

}  // namespace corvane
