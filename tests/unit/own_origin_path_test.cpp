/*
 * Checks own_origin_path against a table of URLs: addresses on the app's own https origin give an
 * asset key, which is the path with any query and fragment dropped, with an empty path becoming
 * "/index.html" and the host matched without regard to case, while any other host, user-info
 * prefix, scheme or port, and the empty string, give no key.
 */
#include <gtest/gtest.h>

#include "card/page_origin.hpp"

namespace corvane {
namespace {

TEST(OwnOriginPath, GivesTheAssetKeyOfOwnAddressesOnly) {
    struct Case {
        std::string url;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"https://corvane-app.example/index.html", "/index.html"},
        {"https://corvane-app.example/styles.css?v=2#top", "/styles.css"},
        {"https://corvane-app.example/brand/logo-64.png", "/brand/logo-64.png"},
        {"https://corvane-app.example/", "/index.html"},
        {"https://corvane-app.example", "/index.html"},
        {"https://corvane-app.example?x", "/index.html"},
        {"https://CORVANE-APP.example/Index.html", "/Index.html"},  // keys stay case-sensitive
        {"https://corvane-app.example:443/main.js", "/main.js"},
        {"https://corvane-app.example.evil.test/index.html", std::nullopt},
        {"https://corvane-app.example@evil.test/index.html", std::nullopt},
        {"http://corvane-app.example/index.html", std::nullopt},
        {"https://corvane-app.example:8443/index.html", std::nullopt},
        {"file:///C:/index.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the URL names the failing case in the test output, since the loop reports every
    // mismatch rather than stopping at the first.
    for (const auto& c : cases) EXPECT_EQ(own_origin_path(c.url), c.key) << c.url;
}

}  // namespace
}  // namespace corvane
