// Shared set-up of the page tests: the asset server, headless Chromium, a fake native bridge and a
// probe that records what the page does with windows, links and the policy.
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { once } from "node:events";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const SOURCE_DIR = process.env.CORVANE_SOURCE_DIR;
export const BINARY_DIR = process.env.CORVANE_BINARY_DIR;
const SERVER = process.env.CORVANE_ASSET_SERVER || path.join(BINARY_DIR || ".", "bin", "asset_server");

// The record that get_contact_info answers in the shipped program.
export const SHIPPED_RECORD = {
  heading: "Brevant, LLC",
  email: "support@brevant.example",
  phone: "800-555-0142",
  websiteUrl: "https://www.brevant.example",
  websiteLabel: "www.brevant.example",
  remoteSupportUrl: "https://brevant.remote-assist.example/",
  remoteSupportLabel: "Click here",
  portalUrl: "https://portal.brevant.example",
  portalLabel: "portal.brevant.example",
};

async function startServer() {
  const child = spawn(SERVER, [], { stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => (log += text));
  child.stdout.setEncoding("utf8");
  let first = "";
  const origin = await new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`asset server ended (${code}): ${log}`)));
    child.stdout.on("data", (text) => {
      first += text;
      const end = first.indexOf("\n");
      if (end >= 0) {
        resolve(first.slice(0, end).trim());
      }
    });
  });
  return {
    origin,
    log: () => log,
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) {
        child.kill();
        await once(child, "exit");
      }
    },
  };
}

// The program's page bridge script for `transport` ("webview2" or "webkit"), as the backends inject
// it.
export function bridgeScript(transport) {
  return execFileSync(SERVER, ["--bridge-script", transport], { encoding: "utf8" });
}

// Playwright starts Chromium on a new, empty temporary profile (its own --user-data-dir) and
// removes it again on close.
export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// The asset server and Chromium for the tests of one file: started before them, ended after them.
// Gives the server's origin and `withCard`, which opens the card in a context of its own, runs
// `body` with the page, its console errors, the windows it opened and the requests that went to
// other origins, and closes the context whatever happened. Options of `withCard`: `bridge` and
// `permissions` as for newCardContext; `closable` opens the card as the real window does;
// `waitForRecord` starts `body` only once the page asked the bridge for its record.
export function setUpCardTests() {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });
  return {
    origin: () => server.origin,
    async withCard({ bridge, permissions, closable = false, waitForRecord = false } = {}, body) {
      const { context, outside } = await newCardContext(browser, server.origin, { bridge, permissions });
      try {
        const card = await (closable ? openClosableCard : openCard)(context, server.origin);
        if (waitForRecord) {
          await waitForCall(card.page, "get_contact_info");
        }
        await body({ ...card, outside });
      } finally {
        await context.close();
      }
    },
  };
}

// A context sized like the card window. Requests for any other origin never leave the machine:
// they are answered here with a stand-in page and remembered.
async function newCardContext(browser, origin, { bridge, permissions } = {}) {
  const context = await browser.newContext({ viewport: { width: 360, height: 468 } });
  const outside = [];
  await context.route(
    (url) => url.origin !== origin,
    (route) => {
      outside.push(route.request().url());
      return route.fulfill({ status: 200, contentType: "text/html", body: "<title>outside</title>" });
    },
  );
  if (permissions) {
    await context.grantPermissions(permissions, { origin });
  }
  await context.addInitScript(installProbe);
  if (bridge) {
    await context.addInitScript(installFakeBridge, bridge);
  }
  return { context, outside };
}

async function openCard(context, origin) {
  const page = await context.newPage();
  const watched = watchPage(page);
  await page.goto(`${origin}/index.html`);
  return { page, ...watched };
}

// The card as the real window has it: opened by script, so that the page may close itself.
async function openClosableCard(context, origin) {
  const opener = await context.newPage();
  const [page] = await Promise.all([
    context.waitForEvent("page"),
    opener.evaluate((url) => void window.open(url, "card"), `${origin}/index.html`),
  ]);
  const watched = watchPage(page);
  await page.waitForLoadState("load");
  return { page, ...watched };
}

// Console errors and uncaught exceptions of the page, and the windows it opens.
function watchPage(page) {
  const errors = [];
  const popups = [];
  page.on("popup", (popup) => popups.push(popup));
  page.on("console", (message) => {
    if (message.type() === "error") {
      errors.push(message.text());
    }
  });
  page.on("pageerror", (error) => errors.push(`uncaught: ${error.message}`));
  return { errors, popups };
}

export function bridgeCalls(page, command) {
  return page.evaluate(
    (name) => window.__bridgeCalls.filter((call) => !name || call.command === name),
    command ?? null,
  );
}

export function waitForCall(page, command) {
  return page.waitForFunction(
    (name) => window.__bridgeCalls.some((call) => call.command === name),
    command,
    { timeout: 5000 },
  );
}

export function waitForStatus(page) {
  return page.waitForFunction(() => !document.getElementById("status").hidden, null, { timeout: 5000 });
}

// Runs in the page before its own script. `options.record` answers get_contact_info;
// `options.failures` maps a command to the error text it rejects with.
function installFakeBridge(options) {
  window.__bridgeCalls = [];
  window.nativeBridge = {
    invoke(command, args) {
      window.__bridgeCalls.push({ command, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      if (options.failures && Object.hasOwn(options.failures, command)) {
        return Promise.reject(options.failures[command]);
      }
      return Promise.resolve(command === "get_contact_info" ? options.record : null);
    },
  };
}

// Runs in the page before its own script: records policy violations, window.open calls and, for
// each click on a link, whether the page cancelled it. A listener on the window runs after the
// page's own document listener, so it sees the page's decision. mailto: and tel: links are then
// cancelled here, so that no mail or telephone program is asked to start.
function installProbe() {
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (event) => {
    window.__violations.push({ directive: event.violatedDirective, blocked: event.blockedURI });
  });
  window.__opened = [];
  const open = window.open;
  window.open = function (...args) {
    window.__opened.push(args);
    return open.apply(this, args);
  };
  window.__linkClicks = [];
  window.addEventListener("click", (event) => {
    const start = event.target instanceof Element ? event.target : event.target.parentElement;
    const link = start && start.closest("a");
    if (!link) {
      return;
    }
    window.__linkClicks.push({ id: link.id, defaultPrevented: event.defaultPrevented });
    if (!event.defaultPrevented && /^(mailto|tel):/.test(link.getAttribute("href") || "")) {
      event.preventDefault();
    }
  });
}
