#pragma once

// The web view inside the contact card window, behind a seam: the program uses WebView2; tests
// put a plain double in its place to check the window itself under Wine, where no web view runtime
// exists.

#include "platform/win32/win32_api.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane::shell::win32 {

// One answer of the program's own origin to a request of the page.
struct WebResource {
    int status = 404;
    std::string content_type;
    std::string content_security_policy;  // sent only when not empty
    std::vector<std::uint8_t> body;
};

struct CardWebViewEvents {
    // A page message and the URL of the page that sent it; the reply text goes back to that page.
    std::function<std::optional<std::string>(std::string_view message, std::string_view page_url)>
        on_message;
    // The answer for a path of the own origin ("/index.html").
    std::function<WebResource(std::string_view path)> resolve;
    // An address outside the own origin that the page tried to navigate to or open.
    std::function<void(std::string_view url)> open_outside;
    // The page asked to close its window.
    std::function<void()> on_close_requested;
};

class CardWebView {
  public:
    virtual ~CardWebView() = default;
    virtual void set_bounds(const RECT& client) = 0;
    virtual void focus() = 0;
    // Releases the web view; called before its window is destroyed.
    virtual void close() = 0;
};

// Creates the web view in `parent` and starts loading `start_url`. Returns once the view exists or
// its creation failed, with a printable error text.
using CardWebViewFactory = std::function<Result<std::unique_ptr<CardWebView>>(
    HWND parent, std::string_view start_url, CardWebViewEvents events)>;

// The WebView2 implementation (WebView2Loader.dll beside the program).
Result<std::unique_ptr<CardWebView>> create_webview2(HWND parent, std::string_view start_url,
                                                     CardWebViewEvents events);

}  // namespace corvane::shell::win32
