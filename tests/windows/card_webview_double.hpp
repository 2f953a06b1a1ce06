#pragma once

#include "platform/win32/card_webview.hpp"

namespace corvane::testing {

// Stands in for the web view inside the real card window under Wine, where no web view runtime
// exists. It is a plain child window of class "CorvaneWebViewDouble" that a test can drive from
// another process: WM_COPYDATA (dwData 1, UTF-8 "<page url>\n<message>") delivers a page message to
// the program, and the reply becomes the child's window text ("" when the call was dropped).
// WM_COPYDATA with dwData 2 asks the window to close, as the page's window.close() would; dwData 3
// reports the web view lost, as the WebView2 host does when the runtime's browser process ends.
// With CORVANE_CARD_DOUBLE_SLOW in the environment its creation lasts until the program ends.
Result<std::unique_ptr<shell::win32::CardWebView>> create_card_webview_double(
    HWND parent, std::string_view start_url, shell::win32::CardWebViewEvents events);

}  // namespace corvane::testing
