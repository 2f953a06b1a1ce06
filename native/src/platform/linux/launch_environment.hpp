#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::shell::gtk {

// What the program starts (browsers, URL handlers) gets the user's environment as it was when the
// program started, not the settings the program makes for itself, plus the focus token of the
// request that started it, so that the compositor or window manager brings its window to the front.

// Remembers the user's environment before the program sets anything of its own. Called once, first
// thing, before any thread exists.
void keep_user_environment();

// The activation token of the user's latest request: from the tray host (ProvideXdgActivationToken)
// or from a later start's hand-over. An empty token is ignored.
void set_activation_token(std::string token);

// Takes the latest token, which is then forgotten: each is good for one window.
std::optional<std::string> take_activation_token();

// The environment for a program started now, "NAME=value" each: the user's, with the latest token
// (taken) as XDG_ACTIVATION_TOKEN and, for X11 clients, DESKTOP_STARTUP_ID.
std::vector<std::string> launch_environment();

// The same for a launch through GIO: the context's environment is set up the same way.
void prepare_launch_context(GAppLaunchContext* context);

}  // namespace corvane::shell::gtk
