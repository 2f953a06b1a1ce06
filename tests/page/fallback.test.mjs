// The card without a native bridge, as in an ordinary browser: built-in content, the browser's
// clipboard, links through window.open, and the window's own close.
import { test } from "node:test";
import assert from "node:assert/strict";
import { setUpCardTests, waitForStatus } from "./harness.mjs";

const { withCard } = setUpCardTests();

test("the built-in content stays and the script runs without errors", async () => {
  await withCard({}, async ({ page, errors }) => {
    await page.waitForTimeout(200);
    const card = await page.evaluate(() => ({
      heading: document.querySelector("h1").textContent,
      email: document.getElementById("email-link").getAttribute("href"),
      website: document.getElementById("website-link").textContent,
    }));
    assert.deepEqual(card, {
      heading: "Brevant, LLC",
      email: "mailto:support@brevant.example",
      website: "www.brevant.example",
    });
    assert.deepEqual(errors, []);
  });
});

test("Copy writes to the browser clipboard", async () => {
  await withCard({ permissions: ["clipboard-read", "clipboard-write"] }, async ({ page }) => {
    for (const [kind, text] of [
      ["phone", "800-555-0142"],
      ["email", "support@brevant.example"],
    ]) {
      await page.click(`button[data-copy=${kind}]`);
      await page.waitForFunction((s) => document.getElementById("status").textContent === s, `Copied ${kind}`);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
    }
  });
});

test("Copy without a clipboard facility reports the failure", async () => {
  await withCard({}, async ({ page, errors }) => {
    await page.evaluate(() => Object.defineProperty(navigator, "clipboard", { value: undefined }));
    await page.click("button[data-copy=phone]");
    await waitForStatus(page);
    assert.equal(await page.textContent("#status"), "Could not copy phone");
    assert.ok(errors.some((e) => e.includes("clipboard unavailable")), errors.join("\n"));
  });
});

test("external links open a new browsing context without opener or referrer", async () => {
  await withCard({}, async ({ page, popups, outside }) => {
    const before = page.url();
    const [popup] = await Promise.all([page.waitForEvent("popup"), page.click("#website-link")]);
    await popup.waitForLoadState("load");
    await page.waitForTimeout(300);

    assert.deepEqual(await page.evaluate(() => window.__opened), [
      ["https://www.brevant.example/", "_blank", "noopener,noreferrer"],
    ]);
    assert.equal(popups.length, 1);
    assert.equal(popup.url(), "https://www.brevant.example/");
    assert.deepEqual(await popup.evaluate(() => [window.opener, document.referrer]), [null, ""]);
    assert.deepEqual(outside, ["https://www.brevant.example/"]);
    assert.equal(page.url(), before);
  });
});

test("Close falls back to the window's own close", async () => {
  await withCard({ closable: true }, async ({ page, errors }) => {
    await Promise.all([page.waitForEvent("close", { timeout: 5000 }), page.click("#close")]);
    assert.ok(errors.every((e) => e.includes("not available")), errors.join("\n"));
  });
});
