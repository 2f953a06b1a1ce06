#pragma once

#include <functional>

#include "app/app.hpp"
#include "platform/win32/card_webview.hpp"

namespace corvane {

// The Windows program: DPI awareness first, before any window exists, then start-up on the Win32
// shell with `make_webview` inside the contact card. Gives the process's exit status. Test
// variants of the program may hand in another application context.
int run_windows_program(
    shell::win32::CardWebViewFactory make_webview,
    std::function<Result<shell::AppContext>()> make_context = produce_app_context);

}  // namespace corvane
