// How the card lays out in its 360 x 468 window: the status line, long addresses, and a
// screenshot of the card for people to look at (<build>/artifacts/contact-card.png).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { inflateSync } from "node:zlib";
import { BINARY_DIR, SHIPPED_RECORD, SOURCE_DIR, setUpCardTests, waitForStatus } from "./harness.mjs";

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

// The pixels of a PNG as Chromium writes screenshots and as the brand files are stored: 8 bits a
// channel, RGB or RGBA, not interlaced.
function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  assert.deepEqual([png[24], png[28]], [8, 0], "8-bit, not interlaced");
  assert.ok(png[25] === 2 || png[25] === 6, `colour type ${png[25]}`);
  const channels = png[25] === 6 ? 4 : 3;
  const data = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const predictor = [
        () => 0,
        () => a,
        () => b,
        () => (a + b) >> 1,
        () => {
          const p = a + b - c;
          const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
          return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        },
      ][filter];
      pixels[y * stride + x] = (raw[y * (stride + 1) + 1 + x] + predictor()) & 0xff;
    }
  }
  const rgba = (x, y) => {
    const at = (y * width + x) * channels;
    return [pixels[at], pixels[at + 1], pixels[at + 2], channels === 4 ? pixels[at + 3] : 255];
  };
  return { width, height, rgba };
}

// The pixels of `image` inside `rect` (CSS pixels, one to one in these screenshots).
function pixelsIn(image, rect) {
  const found = [];
  for (let y = Math.ceil(rect.top); y < Math.floor(rect.bottom); y++) {
    for (let x = Math.ceil(rect.left); x < Math.floor(rect.right); x++) found.push(image.rgba(x, y));
  }
  return found;
}

const meanColour = (pixels) =>
  [0, 1, 2].map((i) => pixels.reduce((sum, p) => sum + (p[i] * p[3]) / 255, 0) / pixels.length);

test("screenshot of the card shows the logo, the heading, the links and Close", async () => {
  await withCard({ record: SHIPPED_RECORD }, async ({ page }) => {
    await page.waitForFunction(() => document.querySelector(".logo").complete);
    assert.deepEqual(await overflow(page), { width: 360, height: 468 });
    const folder = path.join(BINARY_DIR, "artifacts");
    mkdirSync(folder, { recursive: true });
    const file = path.join(folder, "contact-card.png");
    const image = decodePng(await page.screenshot({ path: file }));
    // The whole 360 x 468 window, on the card's background.
    assert.deepEqual([image.width, image.height], [360, 468]);
    for (const [x, y] of [[0, 0], [359, 0], [0, 467], [359, 467]]) {
      assert.deepEqual(image.rgba(x, y), [10, 10, 10, 255], `the background at ${x}, ${y}`);
    }

    // The logo as its file shows it on the logo's black, not a broken image or an empty box.
    const logo = await box(page, ".logo");
    const shown = meanColour(pixelsIn(image, { ...logo, left: logo.left + 8, right: logo.right - 8 }));
    const brand = decodePng(readFileSync(path.join(SOURCE_DIR, "src", "brand", "logo-64.png")));
    const stored = meanColour(pixelsIn(brand, { left: 4, right: 60, top: 0, bottom: 64 }));
    for (let i = 0; i < 3; i++) {
      assert.ok(Math.abs(shown[i] - stored[i]) < 16, `the logo's colours: shown ${shown}, in its file ${stored}`);
    }

    // Text in its colours: the heading and Close in the light foreground, the links in gold.
    const count = (rect, wanted) => pixelsIn(image, rect).filter(wanted).length;
    const light = ([r, g, b]) => r > 200 && g > 200 && b > 200;
    const gold = ([r, g, b]) => r > 200 && g > 150 && b < 90;
    assert.ok(count(await box(page, "h1"), light) > 40, "the heading is drawn");
    assert.ok(count(await box(page, "#close"), light) > 20, "Close is drawn");
    for (const link of ["#email-link", "#phone-link", "#website-link", "#remote-support-link"]) {
      assert.ok(count(await box(page, link), gold) > 20, `${link} is drawn in gold`);
    }
  });
});
