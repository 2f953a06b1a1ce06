#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "card/asset_response.hpp"
#include "card/bridge_script.hpp"
#include "card/page_origin.hpp"
#include "shell/shell.hpp"

namespace corvane {

// The answer to one request of the card's page.
struct PageResponse {
    int status = 404;
    std::string_view reason = "Not Found";
    std::string content_type;             // sent only when not empty
    std::string content_security_policy;  // sent only when not empty
    std::vector<std::uint8_t> body;
};

// What a web view does with a navigation, a link to a new window included.
enum class Navigation {
    load,          // a page of the card's own origin
    open_outside,  // an address for the URL opener (web, mail, telephone); the view stays
    refuse,        // anything else
};

// Where the page's files come from: the response for an asset key, or nothing when there is no
// such file. The program serves the compiled table (asset_response); tests may serve their own.
using AssetSource = std::function<std::optional<AssetResponse>(std::string_view key)>;

// The card's web logic, the same for every backend. The backend supplies the origin the card is
// served under ("https://corvane-app.example" for WebView2, a scheme of the program's own for
// WebKit) and does only what its engine asks: it hands each request, navigation and page message
// to the card page and carries out the answer. The bridge script comes from bridge_script().
class CardPage {
  public:
    // `own_origin` is "scheme://host" or "scheme://host:port", nothing after it.
    static Result<CardPage> create(std::string_view own_origin, shell::CommandHandler commands,
                                   std::string window_label = {},
                                   AssetSource assets = asset_response);

    // The origin as given, e.g. for the backend's request filter ("<own origin>/*").
    const std::string& own_origin() const { return own_origin_text_; }
    // The address of the page file `page` ("index.html").
    std::string url_of(std::string_view page) const;

    // The answer to a request for `url`: the file with its Content-Type (and, for an HTML page,
    // its policy with the page's digests), 404 for a path with no file, and nothing for an address
    // of another origin, which the card does not serve.
    std::optional<PageResponse> answer_request(std::string_view url) const;

    // Whether the view may load `url`, should hand it to the URL opener, or refuse it.
    Navigation decide_navigation(std::string_view url) const;

    // Checks and dispatches one page message sent by the page at `page_url`, and gives its one
    // reply (nothing when the message has no usable id). Only pages of the own origin reach a
    // command. See page_bridge.hpp for the message form.
    std::optional<std::string> answer_message(std::string_view message,
                                              std::string_view page_url) const;

  private:
    CardPage() = default;

    std::string own_origin_text_;
    Origin own_origin_;
    shell::CommandHandler commands_;
    std::string window_label_;
    AssetSource assets_;
};

}  // namespace corvane
