#pragma once

// Runs in every document of the card before its own scripts: defines window.nativeBridge over
// WebView2 web messages. Each call carries a fresh id and is settled by the one reply with that id.
namespace corvane::shell::win32 {

inline constexpr const char WEBVIEW2_BRIDGE_SCRIPT[] = R"JS((() => {
  const channel = window.chrome && window.chrome.webview;
  if (!channel || window.nativeBridge) return;
  const pending = new Map();
  let nextId = 1;
  channel.addEventListener('message', (event) => {
    let reply;
    try {
      reply = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
    } catch (error) {
      return;
    }
    if (!reply || !pending.has(reply.id)) return;
    const call = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    channel.postMessage(JSON.stringify({ id, cmd, args: args === undefined ? {} : args }));
  });
  Object.defineProperty(window, 'nativeBridge', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
  });
})();)JS";

}  // namespace corvane::shell::win32
