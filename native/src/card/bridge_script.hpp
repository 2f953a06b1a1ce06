#pragma once

#include <string>
#include <string_view>

namespace corvane {

// How calls and replies travel between the page and the program; each backend has one.
enum class BridgeTransport {
    // WebView2: the page posts each call with chrome.webview.postMessage and the program posts each
    // reply back as a string web message.
    webview2_web_messages,
    // WebKit: the page posts each call to the script message handler BRIDGE_MESSAGE_HANDLER
    // (window.webkit.messageHandlers.<name>.postMessage), which the program registers "with
    // reply"; the program settles that Promise with the reply text as a string, or fails it with an
    // error message, which rejects the call with that text.
    webkit_message_handler,
};

// The name under which a WebKit backend registers its script message handler.
inline constexpr std::string_view BRIDGE_MESSAGE_HANDLER = "corvaneBridge";

// The script a backend runs in every document of the card before the page's own scripts. It
// defines window.nativeBridge with invoke(command, args), which sends the call
// {"id", "cmd", "args"} (a fresh id per call) and returns a Promise. The reply
// {"id", "ok", "value" | "error"} with that id settles it once: resolved with the value, or
// rejected with the error text; replies with an unknown or settled id, and unreadable ones, are
// ignored. Where the transport is missing, the page gets no bridge at all.
std::string bridge_script(BridgeTransport transport);

}  // namespace corvane
