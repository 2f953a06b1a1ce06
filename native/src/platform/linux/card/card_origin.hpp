#pragma once

#include <string_view>

namespace corvane::shell::gtk {

// The card's own origin in WebKit: a scheme of the program's own.
inline constexpr std::string_view CARD_SCHEME = "corvane-app";
inline constexpr std::string_view CARD_ORIGIN = "corvane-app://card";

// The socket to the program, in the card process.
inline constexpr int CARD_LINK_FD = 3;
// The card process's first argument: it is started by the program, never by hand.
inline constexpr std::string_view CARD_LINK_ARGUMENT = "--card-link";

}  // namespace corvane::shell::gtk
