#pragma once

#include "platform/linux/card/card_state.hpp"

namespace corvane::card_module {

// Keeps the view on the card's own origin: every navigation and new-window request is put to the
// program's card logic; what it does not load is refused, and web, mail and telephone addresses go
// to the URL opener once the signal has returned. No new window is ever made, and the context menu
// stays shut.
void guard_navigation(WebKitWebView* view, const WeakCard& card);

}  // namespace corvane::card_module
