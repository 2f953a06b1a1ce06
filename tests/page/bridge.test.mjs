// The card with the native bridge present (a fake one that records calls and answers).
import { test } from "node:test";
import assert from "node:assert/strict";
import { SHIPPED_RECORD, bridgeCalls, setUpCardTests, waitForCall, waitForStatus } from "./harness.mjs";

const cards = setUpCardTests();

const OTHER_RECORD = {
  heading: "Harbor IT Group",
  email: "  help@harbor-it.example \n",
  phone: "555-010-7788",
  websiteUrl: "https://www.harbor-it.example",
  websiteLabel: "www.harbor-it.example",
  remoteSupportUrl: "https://harbor.remote-assist.example/session",
  remoteSupportLabel: "Start a session",
  portalUrl: "https://portal.harbor-it.example",
  portalLabel: "portal.harbor-it.example",
};

const HELD = "The native clipboard is not accessible due to being held by another party.";

const withCard = (bridge, body) => cards.withCard({ bridge, waitForRecord: true }, body);

function readCard(page) {
  return page.evaluate(() => {
    const link = (id) => {
      const a = document.getElementById(id);
      return [a.textContent, a.getAttribute("href")];
    };
    return {
      title: document.title,
      heading: document.querySelector("h1").textContent,
      email: link("email-link"),
      phone: link("phone-link"),
      website: link("website-link"),
      remote: link("remote-support-link"),
    };
  });
}

test("hydrate shows the record's values, including in the link addresses", async () => {
  for (const record of [SHIPPED_RECORD, OTHER_RECORD]) {
    await withCard({ record }, async ({ page }) => {
      await page.waitForFunction((h) => document.querySelector("h1").textContent === h, record.heading);
      assert.deepEqual(await readCard(page), {
        title: "Brevant, LLC",
        heading: record.heading,
        email: [record.email, `mailto:${record.email}`],
        phone: [record.phone, `tel:${record.phone}`],
        website: [record.websiteLabel, record.websiteUrl],
        remote: [record.remoteSupportLabel, record.remoteSupportUrl],
      });
    });
  }
});

test("a failed or malformed get_contact_info leaves the built-in card and a console entry", async () => {
  const builtIn = {
    title: "Brevant, LLC",
    heading: "Brevant, LLC",
    email: ["support@brevant.example", "mailto:support@brevant.example"],
    phone: ["800-555-0142", "tel:800-555-0142"],
    website: ["www.brevant.example", "https://www.brevant.example"],
    remote: ["Click here", "https://brevant.remote-assist.example/"],
  };
  const bridges = [
    { failures: { get_contact_info: "no record" } },
    { record: null },
    { record: { ...OTHER_RECORD, email: undefined } },
  ];
  for (const bridge of bridges) {
    await withCard(bridge, async ({ page, errors }) => {
      await waitUntil(() => errors.length > 0);
      assert.deepEqual(await readCard(page), builtIn, JSON.stringify(bridge));
      assert.equal(await page.evaluate(() => document.getElementById("status").hidden), true);
    });
  }
});

test("Copy sends the trimmed text shown in the link and reports it", async () => {
  const clicks = {
    button: (page, kind) => page.click(`button[data-copy=${kind}]`),
    "its text": (page, kind) =>
      page.evaluate((k) => {
        const text = document.querySelector(`button[data-copy=${k}]`).firstChild;
        text.dispatchEvent(new MouseEvent("click", { bubbles: true }));
      }, kind),
    "a child element": async (page, kind) => {
      await page.evaluate((k) => {
        const button = document.querySelector(`button[data-copy=${k}]`);
        button.innerHTML = "<span>Copy</span>";
      }, kind);
      await page.click(`button[data-copy=${kind}] span`);
    },
  };
  const cases = [
    ["email", "button", "help@harbor-it.example", "Copied email"],
    ["email", "its text", "help@harbor-it.example", "Copied email"],
    ["email", "a child element", "help@harbor-it.example", "Copied email"],
    ["phone", "button", "555-010-7788", "Copied phone"],
  ];
  for (const [kind, how, text, status] of cases) {
    await withCard({ record: OTHER_RECORD }, async ({ page, errors }) => {
      await page.waitForFunction((h) => document.querySelector("h1").textContent === h, OTHER_RECORD.heading);
      await clicks[how](page, kind);
      await waitForStatus(page);
      assert.deepEqual(await bridgeCalls(page, "copy_text"), [{ command: "copy_text", args: { text } }], how);
      assert.equal(await page.textContent("#status"), status);
      assert.deepEqual(await bridgeCalls(page, "open_external"), []);
      assert.deepEqual(errors, []);
    });
  }
});

test("a native copy failure shows the page's own text, the native text only in the console", async () => {
  await withCard({ record: SHIPPED_RECORD, failures: { copy_text: HELD } }, async ({ page, errors }) => {
    await page.click("button[data-copy=email]");
    await waitForStatus(page);
    assert.deepEqual(await bridgeCalls(page, "copy_text"), [
      { command: "copy_text", args: { text: "support@brevant.example" } },
    ]);
    assert.equal(await page.textContent("#status"), "Could not copy email");
    assert.ok(errors.some((e) => e.includes(HELD)), errors.join("\n"));
  });
});

test("external links go to open_external with their resolved address and navigate nowhere", async () => {
  const cases = [
    [SHIPPED_RECORD, "#website-link", "https://www.brevant.example/"],
    [SHIPPED_RECORD, "#remote-support-link", "https://brevant.remote-assist.example/"],
    [OTHER_RECORD, "#remote-support-link", "https://harbor.remote-assist.example/session"],
  ];
  for (const [record, selector, url] of cases) {
    await withCard({ record }, async ({ page, popups, outside, errors }) => {
      await page.waitForFunction((h) => document.querySelector("h1").textContent === h, record.heading);
      const before = page.url();
      await page.click(selector);
      await waitForCall(page, "open_external");
      await page.waitForTimeout(200);
      assert.deepEqual(await bridgeCalls(page, "open_external"), [{ command: "open_external", args: { url } }]);
      const probe = await page.evaluate(() => ({ clicks: window.__linkClicks, opened: window.__opened }));
      assert.equal(probe.clicks.length, 1);
      assert.equal(probe.clicks[0].defaultPrevented, true);
      assert.deepEqual(probe.opened, []);
      assert.equal(page.url(), before);
      assert.equal(popups.length, 0);
      assert.deepEqual(outside, []);
      assert.deepEqual(errors, []);
    });
  }
});

test("a failed open_external is only a console entry", async () => {
  await withCard({ record: SHIPPED_RECORD, failures: { open_external: "no handler" } }, async ({ page, errors }) => {
    await page.click("#website-link");
    await waitUntil(() => errors.length > 0);
    assert.ok(errors[0].includes("no handler"), errors[0]);
    assert.equal(await page.evaluate(() => document.getElementById("status").hidden), true);
  });
});

test("the mail and telephone links are left to the webview, not open_external", async () => {
  await withCard({ record: SHIPPED_RECORD }, async ({ page }) => {
    await page.click("#email-link");
    await page.click("#phone-link");
    await page.waitForTimeout(200);
    assert.deepEqual(await bridgeCalls(page, "open_external"), []);
    assert.deepEqual(await page.evaluate(() => window.__linkClicks), [
      { id: "email-link", defaultPrevented: false },
      { id: "phone-link", defaultPrevented: false },
    ]);
  });
});

test("Close calls close_about; when that fails the window closes itself", async () => {
  for (const [failures, closes] of [
    [undefined, false],
    [{ close_about: "window is gone" }, true],
  ]) {
    await cards.withCard({ bridge: { record: SHIPPED_RECORD, failures }, closable: true }, async ({ page }) => {
      const closed = new Promise((resolve) => page.once("close", () => resolve(true)));
      await page.click("#close");
      const outcome = await Promise.race([closed, new Promise((resolve) => setTimeout(() => resolve(false), 1000))]);
      assert.equal(outcome, closes);
      if (!closes) {
        assert.deepEqual(await bridgeCalls(page, "close_about"), [{ command: "close_about", args: null }]);
      }
    });
  }
});

async function waitUntil(condition, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) {
      throw new Error("timed out waiting");
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
