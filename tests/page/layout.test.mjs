// How the card lays out in its 360 x 468 window: the status line, long addresses, and a
// screenshot of the card for people to look at (<build>/artifacts/contact-card.png).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { BINARY_DIR, SHIPPED_RECORD, setUpCardTests, waitForStatus } from "./harness.mjs";

const cards = setUpCardTests();
const withCard = (bridge, body) => cards.withCard({ bridge, waitForRecord: true }, body);

const box = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);

const overflow = (page) =>
  page.evaluate(() => ({
    width: document.documentElement.scrollWidth,
    height: document.documentElement.scrollHeight,
  }));

test("the status takes no space until the first copy, then at least 1.2 em", async () => {
  await withCard({ record: SHIPPED_RECORD, failures: { copy_text: "busy" } }, async ({ page }) => {
    // The card is centred in the window, so the space between the list and Close tells what the
    // status line takes.
    const gap = async () => (await box(page, "#close")).top - (await box(page, ".contact")).bottom;
    const gapBefore = await gap();
    assert.equal((await box(page, "#status")).height, 0);

    await page.click("button[data-copy=email]");
    await waitForStatus(page);
    const status = await box(page, "#status");
    const fontSize = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById("status")).fontSize));
    assert.ok(status.height >= 1.2 * fontSize - 0.01, `status is ${status.height}px high`);
    assert.ok(Math.abs(await gap() - (gapBefore + 10 + status.height)) < 0.5, "the status line sits between list and Close");

    // Nothing clears the line on a timer, and the card still fits its window.
    await page.waitForTimeout(300);
    assert.equal(await page.textContent("#status"), "Could not copy email");
    assert.deepEqual(await overflow(page), { width: 360, height: 468 });
  });
});

test("a long address is cut with an ellipsis and the Copy button stays in its row", async () => {
  const email = "a-very-long-mailbox-name-for-the-support-team@helpdesk.brevant-managed-services.example";
  await withCard({ record: { ...SHIPPED_RECORD, email } }, async ({ page }) => {
    await page.waitForFunction((e) => document.getElementById("email-link").textContent === e, email);
    const link = await page.evaluate(() => {
      const a = document.getElementById("email-link");
      const style = getComputedStyle(a);
      return {
        clipped: a.scrollWidth > a.clientWidth,
        textOverflow: style.textOverflow,
        whiteSpace: style.whiteSpace,
      };
    });
    assert.deepEqual(link, { clipped: true, textOverflow: "ellipsis", whiteSpace: "nowrap" });

    const emailRow = await box(page, ".row:nth-child(1)");
    const phoneRow = await box(page, ".row:nth-child(2)");
    const emailButton = await box(page, "button[data-copy=email]");
    const phoneButton = await box(page, "button[data-copy=phone]");
    const emailLink = await box(page, "#email-link");
    assert.equal(emailRow.height, phoneRow.height, "the row stays one line high");
    assert.equal(emailButton.width, phoneButton.width, "the button keeps its width");
    assert.equal(emailButton.right, phoneButton.right, "the button stays at the row's end");
    assert.ok(emailButton.right <= emailRow.right && emailButton.top >= emailRow.top && emailButton.bottom <= emailRow.bottom);
    assert.ok(emailLink.right <= emailButton.left, "the link ends before the button");
    assert.equal((await overflow(page)).width, 360);
  });
});

test("screenshot of the card", async () => {
  await withCard({ record: SHIPPED_RECORD }, async ({ page }) => {
    await page.waitForFunction(() => document.querySelector(".logo").complete);
    assert.deepEqual(await overflow(page), { width: 360, height: 468 });
    const folder = path.join(BINARY_DIR, "artifacts");
    mkdirSync(folder, { recursive: true });
    const file = path.join(folder, "contact-card.png");
    const image = await page.screenshot({ path: file });
    // A PNG of the whole 360 x 468 window.
    assert.equal(image.readUInt32BE(16), 360);
    assert.equal(image.readUInt32BE(20), 468);
  });
});
