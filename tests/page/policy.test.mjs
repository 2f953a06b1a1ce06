// The page as the asset table serves it: bytes, content types, the policy header, and what the
// policy lets run in Chromium.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { SHIPPED_RECORD, SOURCE_DIR, setUpCardTests } from "./harness.mjs";

const cards = setUpCardTests();

const pageFile = (name) => readFileSync(path.join(SOURCE_DIR, "src", name));

test("the server answers from the asset table with type and, for HTML, the policy", async () => {
  const scriptDigest = createHash("sha256").update(pageFile("main.js")).digest("base64");
  const expectedPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
    `script-src 'self' 'sha256-${scriptDigest}'`;

  // The bare origin is the index page, as in the card window.
  const cases = [
    ["/index.html", "text/html; charset=utf-8", expectedPolicy, "index.html"],
    ["/", "text/html; charset=utf-8", expectedPolicy, "index.html"],
    ["/main.js", "text/javascript; charset=utf-8", null],
    ["/styles.css", "text/css; charset=utf-8", null],
    ["/brand/logo-64.png", "image/png", null],
    ["/brand/brevant-logo.jpg", "image/jpeg", null],
  ];
  for (const [key, type, policy, file = key.slice(1)] of cases) {
    const response = await fetch(cards.origin() + key);
    assert.equal(response.status, 200, key);
    assert.equal(response.headers.get("content-type"), type, key);
    assert.equal(response.headers.get("content-security-policy"), policy, key);
    assert.deepEqual(Buffer.from(await response.arrayBuffer()), pageFile(file), key);
  }
  for (const key of ["/Index.html", "/missing.js", "/src/index.html"]) {
    assert.equal((await fetch(cards.origin() + key)).status, 404, key);
  }
});

test("the policy runs the page's own files and blocks inline and remote scripts", async () => {
  const options = { bridge: { record: SHIPPED_RECORD }, waitForRecord: true };
  await cards.withCard(options, async ({ page, errors, outside }) => {
    const loaded = await page.evaluate(() => ({
      violations: window.__violations,
      logoWidth: document.querySelector(".logo").naturalWidth,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(loaded.violations, []);
    assert.equal(loaded.logoWidth, 64);
    assert.equal(loaded.background, "rgb(10, 10, 10)");

    await page.evaluate(() => {
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true;";
      document.head.append(inline);
      const remote = document.createElement("script");
      remote.src = "https://scripts.outside.example/x.js";
      document.head.append(remote);
    });
    await page.waitForFunction(() => window.__violations.length >= 2, null, { timeout: 5000 });
    const after = await page.evaluate(() => ({ ran: window.__inlineRan, violations: window.__violations }));
    assert.equal(after.ran, undefined);
    assert.deepEqual(after.violations.map((v) => v.directive).sort(), ["script-src-elem", "script-src-elem"]);
    assert.deepEqual(after.violations.map((v) => v.blocked).sort(), ["https://scripts.outside.example/x.js", "inline"]);
    assert.deepEqual(outside, []);
    assert.deepEqual(errors.filter((e) => !e.includes("Content Security Policy")), []);
  });
});
