#pragma once

// The WebView2 host with the runtime's entry point handed in: the program passes the one it takes
// from WebView2Loader.dll (create_webview2); tests pass a runtime of their own.

#include <memory>
#include <string_view>

#include "platform/win32/card_webview.hpp"
#include "platform/win32/webview2_api.hpp"

namespace corvane::shell::win32 {

Result<std::unique_ptr<CardWebView>> create_webview2_with(
    webview2::CreateEnvironmentWithOptionsFn create_environment, HWND parent,
    std::string_view start_url, CardWebViewEvents events);

}  // namespace corvane::shell::win32
