// The program's own page bridge script in Chromium, over a stand-in for each backend's transport:
// WebView2 web messages (chrome.webview) and a WebKit script message handler whose postMessage
// returns a Promise. The test plays the program's side: it reads what the page posted and replies.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { bridgeScript, launchChromium } from "./harness.mjs";

const PAGE_URL = "https://bridge.test/";
// Quotes, backslashes, line and paragraph separators, a closing script tag and non-ASCII text.
const TRICKY = 'a"b\\c\u2028d\u2029e</script>\n\u00e9\u{1F600}';

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Stand-ins for the transports, installed before the bridge script. Each records the posted texts
// in window.__posted; __reply(text) plays the program's reply.
function webview2Transport() {
  window.__posted = [];
  const listeners = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(data) {
      window.__posted.push(data);
    },
    addEventListener(type, listener) {
      if (type === "message") listeners.push(listener);
    },
  };
  window.__reply = (data) => listeners.forEach((listener) => listener({ data }));
}

// WebKit settles each call's own Promise: __settle(index, reply) resolves the index-th posted
// call's Promise with `reply`, __fail(index, message) rejects it with an Error.
function webkitTransport() {
  window.__posted = [];
  const calls = [];
  window.webkit = {
    messageHandlers: {
      corvaneBridge: {
        postMessage(data) {
          window.__posted.push(data);
          return new Promise((resolve, reject) => calls.push({ resolve, reject }));
        },
      },
    },
  };
  window.__settle = (index, reply) => calls[index].resolve(reply);
  window.__fail = (index, message) => calls[index].reject(new Error(message));
}

// A page with the bridge over `transport` (or none), and helpers to start calls and read outcomes.
async function withBridge(transport, body) {
  const context = await browser.newContext();
  try {
    await context.route("**/*", (route) =>
      route.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html><title>bridge</title>" }),
    );
    if (transport === "webview2") await context.addInitScript(webview2Transport);
    if (transport === "webkit") await context.addInitScript(webkitTransport);
    await context.addInitScript({ content: bridgeScript(transport ?? "webview2") });
    await context.addInitScript(() => {
      window.__outcomes = [];
      window.__call = (cmd, args) => {
        const outcomes = [];
        window.__outcomes.push(outcomes);
        window.nativeBridge.invoke(cmd, args).then(
          (value) => outcomes.push({ resolved: value }),
          (error) => outcomes.push({ rejected: error }),
        );
      };
    });
    const page = await context.newPage();
    await page.goto(PAGE_URL);
    const call = (cmd, args) => page.evaluate(([c, a]) => window.__call(c, a), [cmd, args]);
    const posted = async () => (await page.evaluate(() => window.__posted)).map((text) => JSON.parse(text));
    // Outcomes after the page has run its pending reactions.
    const outcomes = () => page.evaluate(() => new Promise((r) => setTimeout(() => r(window.__outcomes), 0)));
    await body({ page, call, posted, outcomes });
  } finally {
    await context.close();
  }
}

// A reply as the program writes it: JSON with everything outside ASCII escaped.
function programReply(reply) {
  return JSON.stringify(reply).replace(/[\u007f-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
}

test("each call carries its own id, its command and its arguments", async () => {
  for (const transport of ["webview2", "webkit"]) {
    await withBridge(transport, async ({ call, posted }) => {
      await call("get_contact_info");
      await call("copy_text", { text: "x" });
      await call("get_contact_info");
      const messages = await posted();
      assert.deepEqual(
        messages.map(({ cmd, args }) => ({ cmd, args })),
        [
          { cmd: "get_contact_info", args: {} },
          { cmd: "copy_text", args: { text: "x" } },
          { cmd: "get_contact_info", args: {} },
        ],
        transport,
      );
      const ids = messages.map((message) => message.id);
      assert.ok(ids.every(Number.isInteger), transport);
      assert.equal(new Set(ids).size, 3, transport);
    });
  }
});

test("web messages: each reply settles its own call once; unknown, repeated and unreadable replies are ignored", async () => {
  await withBridge("webview2", async ({ page, call, posted, outcomes }) => {
    await call("a");
    await call("b");
    await call("c");
    const [a, b, c] = (await posted()).map((message) => message.id);
    const reply = (text) => page.evaluate((t) => window.__reply(t), text);

    await reply(JSON.stringify({ id: b, ok: true, value: "for b" }));
    assert.deepEqual(await outcomes(), [[], [{ resolved: "for b" }], []]);

    for (const ignored of [
      JSON.stringify({ id: b, ok: true, value: "again" }),
      JSON.stringify({ id: b, ok: false, error: "late" }),
      JSON.stringify({ id: Math.max(a, b, c) + 100, ok: true, value: "nobody" }),
      JSON.stringify({ id: String(a), ok: true, value: "id as text" }),
      JSON.stringify({ ok: true, value: "no id" }),
      "not JSON",
      "null",
      "",
    ]) {
      await reply(ignored);
    }
    assert.deepEqual(await outcomes(), [[], [{ resolved: "for b" }], []]);

    await reply(JSON.stringify({ id: c, ok: false, error: "the clipboard is held" }));
    await reply(JSON.stringify({ id: a, ok: true, value: { n: [1, null] } }));
    await reply(JSON.stringify({ id: a, ok: true, value: "again" }));
    assert.deepEqual(await outcomes(), [
      [{ resolved: { n: [1, null] } }],
      [{ resolved: "for b" }],
      [{ rejected: "the clipboard is held" }],
    ]);
  });
});

test("message handler: each call's own Promise settles it, and only it", async () => {
  await withBridge("webkit", async ({ page, call, posted, outcomes }) => {
    for (const name of ["a", "b", "c", "d", "e"]) await call(name);
    const ids = (await posted()).map((message) => message.id);
    const settle = (index, reply) => page.evaluate(([i, r]) => window.__settle(i, r), [index, reply]);

    // A reply carrying another call's id settles neither call with it.
    await settle(0, JSON.stringify({ id: ids[1], ok: true, value: "for b" }));
    await settle(1, JSON.stringify({ id: ids[1], ok: true, value: "b" }));
    await settle(2, JSON.stringify({ id: ids[2], ok: false, error: "the clipboard is held" }));
    await settle(3, undefined);
    await page.evaluate(() => window.__fail(4, "the program is closing"));
    assert.deepEqual(await outcomes(), [
      [{ rejected: "the program sent no reply" }],
      [{ resolved: "b" }],
      [{ rejected: "the clipboard is held" }],
      [{ rejected: "the program sent no reply" }],
      [{ rejected: "the program is closing" }],
    ]);
  });
});

test("quotes, backslashes, U+2028 and U+2029 survive both ways", async () => {
  for (const transport of ["webview2", "webkit"]) {
    await withBridge(transport, async ({ page, call, posted, outcomes }) => {
      await call("copy_text", { text: TRICKY });
      await call("copy_text", { text: TRICKY });
      await call("copy_text", { text: TRICKY });
      const messages = await posted();
      for (const message of messages) assert.equal(message.args.text, TRICKY, transport);
      const replies = [
        programReply({ id: messages[0].id, ok: true, value: { text: TRICKY } }),
        JSON.stringify({ id: messages[1].id, ok: true, value: { text: TRICKY } }),
        programReply({ id: messages[2].id, ok: false, error: TRICKY }),
      ];
      assert.ok(replies[0].includes("\\u2028") && !replies[0].includes("\u2028"));
      for (const [index, text] of replies.entries()) {
        if (transport === "webview2") await page.evaluate((t) => window.__reply(t), text);
        else await page.evaluate(([i, t]) => window.__settle(i, t), [index, text]);
      }
      assert.deepEqual(
        await outcomes(),
        [[{ resolved: { text: TRICKY } }], [{ resolved: { text: TRICKY } }], [{ rejected: TRICKY }]],
        transport,
      );
    });
  }
});

test("a failing command rejects with the command's error text, as the page reads it", async () => {
  for (const transport of ["webview2", "webkit"]) {
    await withBridge(transport, async ({ page, posted }) => {
      const rejected = page.evaluate(() =>
        window.nativeBridge.invoke("copy_text", { text: "x" }).then(
          () => "resolved",
          (error) => ({ type: typeof error, text: String(error) }),
        ),
      );
      await page.waitForFunction(() => window.__posted.length === 1);
      const [{ id }] = await posted();
      const reply = programReply({
        id,
        ok: false,
        error: "The native clipboard is not accessible due to being held by another party.",
      });
      if (transport === "webview2") await page.evaluate((t) => window.__reply(t), reply);
      else await page.evaluate((t) => window.__settle(0, t), reply);
      assert.deepEqual(
        await rejected,
        { type: "string", text: "The native clipboard is not accessible due to being held by another party." },
        transport,
      );
    });
  }
});

test("without its transport the page gets no bridge, and the bridge cannot be replaced", async () => {
  await withBridge(null, async ({ page }) => {
    assert.equal(await page.evaluate(() => typeof window.nativeBridge), "undefined");
  });
  for (const transport of ["webview2", "webkit"]) {
    await withBridge(transport, async ({ page }) => {
      const after = await page.evaluate(() => {
        const original = window.nativeBridge;
        try {
          window.nativeBridge = { invoke: () => "replaced" };
        } catch (error) {
          // strict-mode pages throw; either way the bridge stays
        }
        try {
          original.invoke = () => "replaced";
        } catch (error) {
          // frozen
        }
        return window.nativeBridge === original && typeof original.invoke("x").then === "function";
      });
      assert.equal(after, true, transport);
    });
  }
});
