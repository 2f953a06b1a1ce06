#pragma once

#include "platform/linux/card/card_state.hpp"

namespace corvane::card_module {

// Answers every request on the card's own scheme from the program's card logic: the file with the
// headers the logic gives (WebKit's header set replaces its own, so Content-Type is always among
// them), 404 for a missing file, and an error for an address that is not the card's.
void serve_card_scheme(WebKitWebContext* context, const char* scheme, const WeakCard& card);

}  // namespace corvane::card_module
