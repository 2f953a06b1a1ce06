#pragma once

#include <functional>

#include "app/app.hpp"
#include "platform/win32/card_webview.hpp"
#include "platform/win32/system_seams.hpp"
#include "platform/win32/tray_icon.hpp"

namespace corvane {

// The Windows program: the diagnostic log kept, the library search restricted and DPI awareness
// set first, before any window exists, then start-up on the Win32 shell with `make_webview` inside
// the contact card and `tray` for the tray icon. Gives the process's exit status. Test variants of
// the program may hand in another application context and stand-ins for a few system calls.
int run_windows_program(
    shell::win32::CardWebViewFactory make_webview, shell::win32::TrayOptions tray = {},
    std::function<Result<shell::AppContext>()> make_context = produce_app_context,
    shell::win32::SystemSeams seams = {});

}  // namespace corvane
