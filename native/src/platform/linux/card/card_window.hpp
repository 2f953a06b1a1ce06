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

void show_card(const CardState& card);
void unminimize_card(const CardState& card);
// Brings the card to the front with the keyboard focus. `activation_token` is the desktop's
// permission for that (a startup id on X11, an activation token on Wayland), or empty.
void focus_card(const CardState& card, const std::string& activation_token);
// Destroys the card at once; the host hears `closed` before this returns.
void destroy_card(const CardState& card);

}  // namespace corvane::card_module
