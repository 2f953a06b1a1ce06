#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace corvane {

// The version of the messages below. Both sides of one link must speak the same one: a program
// that runs on while its package is upgraded would otherwise start a newer card program that it
// does not understand. The program's first message (the launch) and the card's (the greeting)
// carry it.
inline constexpr int CARD_LINK_VERSION = 1;

// What a program hands the process that shows its card window: the window's settings and icon,
// as the first line on the socket between them.
struct CardLaunch {
    shell::WindowSettings window;
    shell::RgbaImage icon;  // empty: none
};

nlohmann::json encode_card_launch(const shell::WindowSettings& window,
                                  const shell::RgbaImage* icon);
// The launch as sent, or why it cannot be one (a field missing or of the wrong kind, a size out of
// range, an icon whose pixels do not match its size).
// Another link version is refused too, with a text that names both.
Result<CardLaunch> decode_card_launch(const nlohmann::json& message);

// What the card process tells the program, each checked before the program acts on it.
struct CardRequest {
    enum class Kind {
        hello,      // first, and only first: the card program's link version
        page_call,  // a call of the page at `url`, to be answered as call `call`
        open,       // an address the card does not load, for the URL opener (still to be checked)
        closed,     // the window is gone
        failed,     // the card lost its web view and closed itself, for `text`
    };
    Kind kind = Kind::closed;
    int version = 0;
    std::int64_t call = 0;
    std::string text;  // the page call's message; the failure's reason
    std::string url;   // the page's address; the address to open
};

nlohmann::json encode_card_hello();
// The request, or why it is none (an unknown kind, a field missing or of the wrong type).
Result<CardRequest> decode_card_request(const nlohmann::json& message);
// Whether the card's first request is its greeting in this link version; the error says which
// version the card program speaks (the program and the card program come from different packages).
Status check_card_greeting(const CardRequest& first);

}  // namespace corvane
