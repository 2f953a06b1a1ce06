#pragma once

#include <string>

#include "platform/linux/card/card_state.hpp"

namespace corvane::card_module {

// Builds the card: its window, the web view on the card's own scheme with the bridge and the
// guards, and the first page. Shows and focuses it as the settings say. Nothing, with the reason in
// `error`, when it cannot be built. The handle belongs to the window: it stays valid until the
// host hears `closed`.
CorvaneCard* create_card(const CorvaneCardSettings& settings, const CorvaneCardHost& host,
                         std::string& error);

// Asks the card to close as its close box does; the host hears `closed` once it is gone.
void close_card(const CardState& card);

}  // namespace corvane::card_module
