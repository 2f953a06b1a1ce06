#pragma once

#include "platform/linux/card/card_state.hpp"

namespace corvane::card_module {

// Turns the page's alert() into an information box with OK and confirm() into a box with OK and
// Cancel (OK confirms), titled like the card and owned by it. prompt() and beforeunload are
// declined. A box opens only after WebKit's signal has returned; the page's call waits for it.
void answer_script_dialogs(WebKitWebView* view, const WeakCard& card);

}  // namespace corvane::card_module
