#include "card/bridge_script.hpp"

namespace corvane {
namespace {

// Everything but the transport. `connect(receive, settle)` is the transport's part: it starts
// listening for replies, handing each to `receive` (with the call's id where the transport knows
// which call a reply belongs to), and returns `send(id, text)`, or null when its channel is
// missing.
constexpr std::string_view SCRIPT_HEAD = R"JS((() => {
  if (window.nativeBridge) return;
  const pending = new Map();
  let nextId = 1;
  const settle = (id, ok, result) => {
    const call = pending.get(id);
    if (call === undefined) return;
    pending.delete(id);
    if (ok) call.resolve(result);
    else call.reject(result);
  };
  const receive = (data, onlyId) => {
    let reply;
    try {
      reply = typeof data === 'string' ? JSON.parse(data) : data;
    } catch (error) {
      return;
    }
    if (!reply || typeof reply !== 'object' || typeof reply.id !== 'number') return;
    if (onlyId !== undefined && reply.id !== onlyId) return;
    if (reply.ok === true) settle(reply.id, true, reply.value);
    else settle(reply.id, false, reply.error);
  };
  const errorText = (error) => String(error && error.message !== undefined ? error.message : error);
  const connect = )JS";

constexpr std::string_view SCRIPT_TAIL = R"JS(;
  const send = connect(receive, settle);
  if (!send) return;
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      send(id, JSON.stringify({ id, cmd, args: args === undefined ? {} : args }));
    } catch (error) {
      settle(id, false, errorText(error));
    }
  });
  Object.defineProperty(window, 'nativeBridge', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
  });
})();)JS";

// Replies arrive as web messages, each carrying the id of its call.
constexpr std::string_view WEBVIEW2_TRANSPORT = R"JS((receive) => {
    const channel = window.chrome && window.chrome.webview;
    if (!channel) return null;
    channel.addEventListener('message', (event) => receive(event.data));
    return (id, text) => channel.postMessage(text);
  })JS";

// Each call's Promise from the handler brings the reply to that call and to no other; one that
// brings none, or fails, settles the call all the same.
constexpr std::string_view WEBKIT_TRANSPORT_HEAD = R"JS((receive, settle) => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers[')JS";
constexpr std::string_view WEBKIT_TRANSPORT_TAIL = R"JS('];
    if (!handler) return null;
    return (id, text) => {
      Promise.resolve(handler.postMessage(text)).then(
        (reply) => {
          receive(reply, id);
          settle(id, false, 'the program sent no reply');
        },
        (error) => settle(id, false, errorText(error)));
    };
  })JS";

}  // namespace

std::string bridge_script(BridgeTransport transport) {
    std::string script(SCRIPT_HEAD);
    switch (transport) {
        case BridgeTransport::webview2_web_messages:
            script += WEBVIEW2_TRANSPORT;
            break;
        case BridgeTransport::webkit_message_handler:
            script += WEBKIT_TRANSPORT_HEAD;
            script += BRIDGE_MESSAGE_HANDLER;
            script += WEBKIT_TRANSPORT_TAIL;
            break;
    }
    script += SCRIPT_TAIL;
    return script;
}

}  // namespace corvane
