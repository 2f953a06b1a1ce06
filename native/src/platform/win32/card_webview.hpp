#pragma once

// The web view inside the contact card window, behind a seam: the program uses WebView2; tests
// put a plain double in its place to check the window itself under Wine, where no web view runtime
// exists.

#include "platform/win32/win32_api.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "card/card_page.hpp"

namespace corvane::shell::win32 {

// The two page dialogs the card shows, as native boxes; the page's prompt and leave-page
// questions are declined without one.
enum class PageDialog { alert, confirm };

// Shows a page dialog as a box owned by `owner`: alert as an information box with OK, confirm with
// OK and Cancel. True when the user chose OK.
using PageDialogBox = std::function<bool(HWND owner, PageDialog kind, std::string_view title,
                                         std::string_view message)>;
bool show_page_dialog(HWND owner, PageDialog kind, std::string_view title,
                      std::string_view message);

struct CardWebViewEvents {
    // The card's web logic: it answers the view's requests, decides its navigations and answers
    // the page's messages. The host only carries its answers out.
    std::shared_ptr<const CardPage> page;
    // An address the page tried to navigate to or open that belongs to the URL opener.
    std::function<void(std::string_view url)> open_outside;
    // The page asked to close its window.
    std::function<void()> on_close_requested;
    // The web view is lost for good (its browser process ended, or its page kept failing); the
    // text names what failed. The view does nothing more after this.
    std::function<void(const std::string& error)> on_failed;
    // The page's alert and confirm, shown with this title.
    std::string dialog_title;
    PageDialogBox show_dialog = show_page_dialog;
};

class CardWebView {
  public:
    virtual ~CardWebView() = default;
    virtual void set_bounds(const RECT& client) = 0;
    virtual void focus() = 0;
    // The window moved: popups and the input method window must follow it.
    virtual void parent_moved() = 0;
    // The window was minimised (false) or restored (true).
    virtual void set_visible(bool visible) = 0;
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
