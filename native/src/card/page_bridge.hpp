#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "card/page_origin.hpp"
#include "shell/shell.hpp"

namespace corvane {

// The page side of the command channel, apart from how messages travel. A transport (WebView2 web
// messages, a WebKit script message handler) hands over each message text with the URL of the page
// that sent it, and posts back the reply text if there is one.
//
// A call:  {"id": 7, "cmd": "copy_text", "args": {"text": "..."}}   ("args" may be left out)
// Replies: {"id": 7, "ok": true, "value": <JSON value>}
//          {"id": 7, "ok": false, "error": "<text>"}
//
// The id is an integer of at most 2^53 - 1 in size, so that a page's number survives the round
// trip. Replies are ASCII-only JSON (everything else escaped as \uXXXX, U+2028 and U+2029
// included), so a reply can be placed in a script as it is, as well as posted as JSON.

// Answers one message: the reply to post back, or nothing when the message has no usable id and is
// dropped (as is a text with a zero byte anywhere, which is no JSON text). Every call with a
// usable id gets exactly one reply. Only a page of `own_origin` reaches `handler`; any other page's
// call is refused before a command runs. A command the handler declines is answered with
// "command <name> not found". Never throws.
std::optional<std::string> answer_page_message(const shell::CommandHandler& handler,
                                               std::string_view message, std::string_view page_url,
                                               const Origin& own_origin,
                                               std::string_view window_label = {});

// The reply to call `id` carrying `answer`: its value when it succeeded (a JSON value text), else
// its error text. A value text that is not JSON becomes an error reply.
std::string bridge_reply(std::int64_t id, const shell::CommandAnswer& answer);

}  // namespace corvane
