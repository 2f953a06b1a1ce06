// The card's web logic as every backend uses it: which addresses are the card's own (under the
// WebView2 origin and under a scheme of the program's own), what a request gets, what a
// navigation does, and that page messages reach the commands only from the own origin.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "card/asset_lookup.hpp"
#include "card/card_page.hpp"
#include "card/content_policy.hpp"

namespace corvane {
namespace {

using Json = nlohmann::json;

// A card page whose files and commands record what they were asked.
struct RecordingPage {
    std::vector<std::string> asked;
    std::vector<shell::CommandCall> calls;
    // Declared after asked and calls, so those vectors are built before the page. The lambdas
    // capture this, so a RecordingPage must stay where it was built; a copy would still record
    // into the original object's vectors.
    CardPage page;

    // value() assumes CardPage::create accepts the origin. Every command answers with the JSON
    // text null and every asset lookup succeeds, so only whether a call happened matters. "about"
    // is the window label that later checks expect on each recorded call.
    explicit RecordingPage(std::string_view origin)
        : page(CardPage::create(
                   origin,
                   [this](const shell::CommandCall& call) {
                       // The call is kept by value, so its page_url and window_label can still be
                       // checked after answer_message has returned.
                       calls.push_back(call);
                       return std::optional<shell::CommandAnswer>(std::string("null"));
                   },
                   "about",
                   [this](std::string_view key) -> std::optional<AssetResponse> {
                       // The key arrives as a string_view, and emplace_back copies it into an
                       // owned string, so the record outlives the view.
                       asked.emplace_back(key);
                       // Every key, known or not, yields a response, so what the test sees depends
                       // only on which keys the page asks for.
                       return AssetResponse{{}, "text/plain", ""};
                   })
                   .value()) {}
};

// One address paired with the asset key the page should look up for it.
struct AddressCase {
    std::string url;
    std::optional<std::string> key;  // nothing: not of the card's own origin
};

const std::vector<AddressCase> HTTPS_ADDRESSES = {
    {"https://corvane-app.example/index.html", "/index.html"},
    {"https://corvane-app.example/styles.css?v=2#top", "/styles.css"},
    {"https://corvane-app.example/brand/logo-64.png", "/brand/logo-64.png"},
    {"https://corvane-app.example/", "/index.html"},
    {"https://corvane-app.example", "/index.html"},
    {"https://corvane-app.example?x=1", "/index.html"},
    {"https://corvane-app.example#top", "/index.html"},
    {"https://CORVANE-APP.example/Index.html", "/Index.html"},  // keys stay case-sensitive
    {"HTTPS://Corvane-App.EXAMPLE/index.html", "/index.html"},
    {"https://corvane-app.example:443/main.js", "/main.js"},
    {"https://corvane-app.example:/index.html", "/index.html"},
    {"https://corvane-app.example/@evil.test/", "/@evil.test/"},
    {"https://corvane-app.example\\@evil.test/", "/index.html"},
    {"https://corvane-app.example.evil.test/", std::nullopt},
    {"https://corvane-app.example@evil.test/", std::nullopt},
    {"https://evil.test@corvane-app.example/", std::nullopt},
    {"https://corvane-app.example:8443/", std::nullopt},
    {"https://corvane-app.example:65979/", std::nullopt},
    {"https://corvane-app.example:44x/", std::nullopt},
    {"https://corvane-app.example./", std::nullopt},
    {"https://xcorvane-app.example/", std::nullopt},
    {"https://corvane-app.exampl/", std::nullopt},
    {"https://corvane-app%2Eexample/", std::nullopt},
    {"https:// corvane-app.example/", std::nullopt},
    {"https:corvane-app.example/", std::nullopt},
    {"https:/corvane-app.example/", std::nullopt},
    {"//corvane-app.example/", std::nullopt},
    {"http://corvane-app.example/", std::nullopt},
    {"wss://corvane-app.example/", std::nullopt},
    {"corvane-app://corvane-app.example/index.html", std::nullopt},
    {"https://evil.test/?https://corvane-app.example", std::nullopt},
    {"https://evil.test/#https://corvane-app.example", std::nullopt},
    {"file:///C:/Program%20Files/Corvane/index.html", std::nullopt},
    {"file://corvane-app.example/index.html", std::nullopt},
    {"about:blank", std::nullopt},
    {"data:text/html,<script>1</script>", std::nullopt},
    {"", std::nullopt},
};

const std::vector<AddressCase> OWN_SCHEME_ADDRESSES = {
    {"corvane-app://card/index.html", "/index.html"},
    {"corvane-app://card/", "/index.html"},
    {"corvane-app://card", "/index.html"},
    {"corvane-app://card/brand/logo-64.png?x#y", "/brand/logo-64.png"},
    {"Corvane-App://CARD/main.js", "/main.js"},
    {"corvane-app://card:/main.js", "/main.js"},
    {"corvane-app://card:80/main.js", std::nullopt},
    {"corvane-app://card.evil.test/index.html", std::nullopt},
    {"corvane-app://evil.test@card/index.html", std::nullopt},
    {"corvane-app://other/index.html", std::nullopt},
    {"corvane-app:///index.html", std::nullopt},
    {"corvane-app:card/index.html", std::nullopt},
    {"corvane-apps://card/index.html", std::nullopt},
    {"https://card/index.html", std::nullopt},
    {"https://corvane-app.example/index.html", std::nullopt},
    {"about:blank", std::nullopt},
};

// A fresh RecordingPage for every address, so the recorded lists start empty. One address must
// agree across three entry points: a request looks up exactly its key, navigation loads it, and a
// message sent from it reaches the command hook. A foreign address does none of these.
TEST(CardPage, OwnAddressesGiveTheirAssetKeyAndTheirCallsThroughOthersGetNothing) {
    const struct {
        std::string origin;
        const std::vector<AddressCase>& addresses;
    } origins[] = {
        {"https://corvane-app.example", HTTPS_ADDRESSES},
        {"corvane-app://card", OWN_SCHEME_ADDRESSES},
    };
    for (const auto& [origin, addresses] : origins) {
        for (const auto& c : addresses) {
            SCOPED_TRACE(origin + " " + c.url);
            RecordingPage recording(origin);
            const CardPage& page = recording.page;

            const auto response = page.answer_request(c.url);
            EXPECT_EQ(response.has_value(), c.key.has_value());
            EXPECT_EQ(recording.asked,
                      c.key ? std::vector<std::string>{*c.key} : std::vector<std::string>{});
            EXPECT_EQ(page.decide_navigation(c.url) == Navigation::load, c.key.has_value());

            // A refused message still returns a reply, a JSON object with ok false, so the page
            // always gets an answer.
            const auto reply = page.answer_message(R"({"id":1,"cmd":"copy_text"})", c.url);
            ASSERT_TRUE(reply.has_value());
            // Checking the count here also keeps recording.calls[0] below in range.
            EXPECT_EQ(recording.calls.size(), c.key ? 1u : 0u);
            const Json parsed = Json::parse(*reply);
            EXPECT_EQ(parsed["ok"], c.key.has_value());
            if (c.key) {
                // The command sees the sending address unchanged, query and fragment included, not
                // the stripped asset key.
                EXPECT_EQ(recording.calls[0].page_url, c.url);
                EXPECT_EQ(recording.calls[0].window_label, "about");
            } else {
                EXPECT_EQ(parsed["error"], "calls from this page are not allowed");
            }
        }
    }
}

TEST(CardPage, TheOriginIsSchemeHostAndPortWithNothingAfterIt) {
    const struct {
        std::string origin;
        bool taken;
        std::string start_url;
    } cases[] = {
        {"https://corvane-app.example", true, "https://corvane-app.example/index.html"},
        {"corvane-app://card", true, "corvane-app://card/index.html"},
        {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080/index.html"},
        {"https://corvane-app.example/", false, ""},
        {"corvane-app://card/index.html", false, ""},
        {"corvane-app://card?x", false, ""},
        {"corvane-app:card", false, ""},
        {"corvane-app://", false, ""},
        {"corvane-app://user@card", false, ""},
        {"card", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Passing nullptr as the command hook does not stop create from succeeding, as the
        // accepted cases show, so only origin parsing is tested here.
        const auto page = CardPage::create(c.origin, nullptr);
        EXPECT_EQ(page.ok(), c.taken) << c.origin;
        if (!page) {
            // The error text must quote the rejected origin. For the empty origin, find("") always
            // matches at 0.
            EXPECT_NE(page.error().find(c.origin), std::string::npos) << page.error();
            continue;
        }
        // own_origin returns the text exactly as given, with no slash added.
        EXPECT_EQ(page.value().own_origin(), c.origin);
        EXPECT_EQ(page.value().url_of("index.html"), c.start_url);
    }
}

// Built with only two arguments, the page serves the files that lookup_asset returns, and the
// bodies are compared against those.
TEST(CardPage, RequestsAreAnsweredFromTheProgramsOwnFilesWithTheirHeaders) {
    for (const std::string origin : {"https://corvane-app.example", "corvane-app://card"}) {
        SCOPED_TRACE(origin);
        const CardPage page = CardPage::create(origin, nullptr).value();

        // The start address with a path, with a lone slash, and bare all serve /index.html.
        for (const std::string& url : {origin + "/index.html", origin + "/", origin}) {
            const auto html = page.answer_request(url);
            ASSERT_TRUE(html.has_value()) << url;
            EXPECT_EQ(html->status, 200);
            EXPECT_EQ(html->reason, "OK");
            EXPECT_EQ(html->content_type, "text/html; charset=utf-8");
            // The HTML gets the policy computed for its key, and that policy includes a sha256
            // hash source.
            EXPECT_EQ(html->content_security_policy, content_security_policy_for("/index.html"));
            EXPECT_NE(html->content_security_policy.find("'sha256-"), std::string::npos);
            EXPECT_EQ(html->body, lookup_asset("/index.html"));
        }

        const auto script = page.answer_request(origin + "/main.js?v=1");
        ASSERT_TRUE(script.has_value());
        EXPECT_EQ(script->status, 200);
        EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
        // Scripts carry an empty policy header.
        EXPECT_EQ(script->content_security_policy, "");
        EXPECT_EQ(script->body, lookup_asset("/main.js"));

        // An own address for a missing file gives 404 rather than nothing. /Index.html misses
        // because keys are case-sensitive.
        for (const std::string missing : {"/missing.js", "/Index.html", "/src/index.html"}) {
            const auto response = page.answer_request(origin + missing);
            ASSERT_TRUE(response.has_value()) << missing;
            EXPECT_EQ(response->status, 404) << missing;
            EXPECT_EQ(response->reason, "Not Found");
            EXPECT_EQ(response->content_type, "");
            EXPECT_TRUE(response->body.empty());
        }
        // A foreign address gives nullopt, so the page leaves the request unanswered.
        EXPECT_FALSE(page.answer_request("https://other.example/index.html").has_value());
    }
}

// Each address is decided for both origins. Its own origin loads. The https origin opens outside
// when seen from the scheme page, but the scheme address is refused on the https page. Web, mail
// and phone addresses, in any case, go outside; file, javascript, about, data and other hosts
// under the program's scheme are refused.
TEST(CardPage, NavigationsLoadTheOwnOriginAndHandOnlyOpenableAddressesOut) {
    const struct {
        std::string url;
        Navigation https;  // for the card under https://corvane-app.example
        Navigation own;    // for the card under corvane-app://card
    } cases[] = {
        {"https://corvane-app.example/index.html", Navigation::load, Navigation::open_outside},
        {"corvane-app://card/index.html", Navigation::refuse, Navigation::load},
        {"https://help.brevant.example/ticket?id=7", Navigation::open_outside,
         Navigation::open_outside},
        {"http://help.brevant.example/", Navigation::open_outside, Navigation::open_outside},
        {"https://corvane-app.example.evil.test/", Navigation::open_outside,
         Navigation::open_outside},
        {"mailto:help@brevant.example", Navigation::open_outside, Navigation::open_outside},
        {"TEL:+1-555-0100", Navigation::open_outside, Navigation::open_outside},
        {"corvane-app://other/index.html", Navigation::refuse, Navigation::refuse},
        {"file:///C:/Windows/win.ini", Navigation::refuse, Navigation::refuse},
        {"javascript:alert(1)", Navigation::refuse, Navigation::refuse},
        {"about:blank", Navigation::refuse, Navigation::refuse},
        {"data:text/html,x", Navigation::refuse, Navigation::refuse},
        // A blank or quotation mark could end the opener's argument early.
        {"https://help.brevant.example/\"--new", Navigation::refuse, Navigation::refuse},
        {"https://help.brevant.example/a b", Navigation::refuse, Navigation::refuse},
    };
    // Both pages are built once and reused, since decide_navigation is called on a const page for
    // every case.
    const CardPage https = CardPage::create("https://corvane-app.example", nullptr).value();
    const CardPage own = CardPage::create("corvane-app://card", nullptr).value();
    for (const auto& c : cases) {
        EXPECT_EQ(https.decide_navigation(c.url), c.https) << c.url;
        EXPECT_EQ(own.decide_navigation(c.url), c.own) << c.url;
    }
}

}  // namespace
}  // namespace corvane
