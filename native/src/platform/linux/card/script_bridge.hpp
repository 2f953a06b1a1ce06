#pragma once

#include "platform/linux/card/card_state.hpp"

namespace corvane::card_module {

// Puts the bridge into `content`: the bridge script at document start, in the top frame of the
// card's own pages only, and the script message handler whose calls the program answers. A call
// counts as coming from the page the view shows (WebKit names no sender), so it is only taken while
// that page is of the own origin; the program's card logic checks that address again.
bool install_bridge(WebKitUserContentManager* content, const char* bridge_script,
                    const WeakCard& card);

// Settles a waiting page call with its reply text, or, with null, as a call without a usable id.
void settle_card_reply(CorvaneCardReply* reply, const char* text) noexcept;
// Settles a waiting page call as failed, with `error` for the page.
void fail_card_reply(CorvaneCardReply* reply, const char* error) noexcept;

}  // namespace corvane::card_module
