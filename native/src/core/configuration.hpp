#pragma once

#include <array>
#include <span>
#include <string_view>

namespace corvane {

// Reverse-domain identifier; the single-instance guard derives its names from it.
inline constexpr std::string_view APP_IDENTIFIER = "example.brevant.corvane.supporttray";

// The program's own origin: the contact card page and its assets are served under it, and only
// pages of this origin may call the program's commands.
inline constexpr std::string_view APP_ORIGIN = "https://corvane-app.example";

struct Version {
    int major;
    int minor;
    int patch;
};

// The compiled-in configuration. Nothing of it is read at run time.
struct AppConfiguration {
    std::string_view product_name;
    std::string_view version;
    std::string_view executable_name;
    std::string_view identifier;
    std::string_view content_security_policy;
    std::string_view page_folder;
    std::array<std::string_view, 4> bundle_icons;
    bool global_bridge;
};

struct PackageMetadata {
    std::string_view name;
    Version version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

struct CapabilityGroup {
    std::string_view name;
    std::span<const std::string_view> operations;
};

// The one access grant: the window labelled "about", pages of the program's own origin only.
struct CardCapability {
    std::span<const std::string_view> windows;
    bool own_origin_only;
    std::span<const CapabilityGroup> groups;
};

extern const AppConfiguration APP_CONFIGURATION;
extern const PackageMetadata PACKAGE_METADATA;
extern const CardCapability CARD_CAPABILITY;

}  // namespace corvane
