// The three browser engines the page runs in, behind one small interface, for
// the page's tests (tests/web/engines.mjs) and scripts/bench-web.mjs:
// Chromium through Playwright (playwright-core), Firefox ESR through
// Puppeteer (puppeteer-core, over WebDriver BiDi) and WebKitGTK's MiniBrowser
// through WebKitWebDriver (classic WebDriver, webdriver.mjs; its window needs
// an X display, as scripts/with-display.sh starts). StartEngine(name,
// {withoutSharedMemory}) resolves to {open(url), close()}; each open shows
// the page in a window of 1920x1080 CSS px or more and resolves to a tab:
//   evaluate(fn, arg)        fn(arg) run in the page; its result (JSON)
//   waitFor(fn, arg, ms)     the first truthy fn(arg), tried on each
//                            animation frame of the page's
//   typeLine(text)           the text typed into the terminal, then Enter
//   click(selector)          a click on the element
//   screenshot(file)         the page as a PNG
//   problems()               what the page reported as errors meanwhile
//   close()
// withoutSharedMemory (Chromium and Firefox) takes SharedArrayBuffer away
// before the page's scripts run, as WebKitGTK has none.
import { accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { LaunchChromium } from './chromium.mjs';
import { kEnterKey, WebKitSession } from './webdriver.mjs';

const kTop = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const kViewport = { width: 1920, height: 1080 };

function WithoutSharedMemory() {
  delete window.SharedArrayBuffer;
}

function OnPath(name) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(folder || '.', name);
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`No ${name} on PATH (scripts/install-deps.sh web-test installs it)`);
}

// Playwright's and Puppeteer's pages report alike; only the name of a
// warning's console type differs (`warningType`).
function ReportedProblems(page, warningType) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === warningType) {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
  page.on('dialog', (dialog) => {
    problems.push(`dialog: ${dialog.type()} ${dialog.message()}`);
    dialog.dismiss();
  });
  return problems;
}

// A tab over a Playwright or Puppeteer page: they differ only in where
// waitForFunction takes its argument and in what closing the tab closes.
function PageTab(page, { waitForFunction, problems, close }) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    async waitFor(fn, arg, timeout) {
      const handle = await waitForFunction(fn, arg, timeout);
      const value = await handle.jsonValue();
      await handle.dispose();
      return value;
    },
    async typeLine(text) {
      if (text !== '') await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    },
    click: (selector) => page.click(selector),
    screenshot: (file) => page.screenshot({ path: file }),
    problems: () => problems,
    close,
  };
}

async function StartChromium({ withoutSharedMemory }) {
  const browser = await LaunchChromium();
  return {
    async open(url) {
      const context = await browser.newContext({ viewport: kViewport });
      const page = await context.newPage();
      const problems = ReportedProblems(page, 'warning');
      if (withoutSharedMemory) await page.addInitScript(WithoutSharedMemory);
      await page.goto(url);
      return PageTab(page, {
        waitForFunction: (fn, arg, timeout) =>
          page.waitForFunction(fn, arg, { timeout, polling: 'raf' }),
        problems,
        close: () => context.close(),
      });
    },
    close: () => browser.close(),
  };
}

async function StartFirefox({ withoutSharedMemory }) {
  const puppeteer = createRequire(path.join(kTop, 'web/package.json'))('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.TESMIROV_FIREFOX || OnPath('firefox-esr'),
    headless: true,
  });
  return {
    async open(url) {
      const page = await browser.newPage();
      const problems = ReportedProblems(page, 'warn');
      await page.setViewport(kViewport);
      if (withoutSharedMemory) await page.evaluateOnNewDocument(WithoutSharedMemory);
      await page.goto(url);
      return PageTab(page, {
        waitForFunction: (fn, arg, timeout) =>
          page.waitForFunction(fn, { timeout, polling: 'raf' }, arg),
        problems,
        close: () => page.close(),
      });
    },
    close: () => browser.close(),
  };
}

// Classic WebDriver has no events: the page's own errors are gathered in the
// page from its load on (those of the load itself go unseen).
function GatherProblems() {
  window.__problems = [];
  window.addEventListener('error', (event) => window.__problems.push(`uncaught: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) =>
    window.__problems.push(`unhandled rejection: ${event.reason}`));
  for (const kind of ['error', 'warn']) {
    const original = console[kind];
    console[kind] = (...args) => {
      window.__problems.push(`console ${kind}: ${args.join(' ')}`);
      original.apply(console, args);
    };
  }
}

// WebKitGTK gives a page no shared memory: there is none to take away.
async function StartWebKit() {
  const session = await WebKitSession.Start(process.env.TESMIROV_WEBKIT_DRIVER || 'WebKitWebDriver');
  try {
    // The window's frame and MiniBrowser's toolbar take some of it: the
    // page has at least 1920x1080 inside, on a screen large enough.
    await session.command('POST', '/window/rect', { x: 0, y: 0, width: 1960, height: 1200 });
  } catch (error) {
    await session.close();
    throw error;
  }
  let problems = [];
  return {
    async open(url) {
      await session.navigate(url);
      await session.evaluate(GatherProblems);
      return {
        evaluate: (fn, arg) => session.evaluate(fn, arg),
        waitFor: (fn, arg, timeout) => session.waitFor(fn, arg, timeout),
        typeLine: (text) => session.type('.xterm-helper-textarea', text + kEnterKey),
        click: (selector) => session.click(selector),
        screenshot: (file) => session.screenshot(file),
        problems: () => problems,
        async close() {
          problems = await session.evaluate(() => window.__problems);
          await session.navigate('about:blank');
        },
      };
    },
    close: () => session.close(),
  };
}

export async function StartEngine(name, { withoutSharedMemory = false } = {}) {
  const start = { chromium: StartChromium, firefox: StartFirefox, webkit: StartWebKit }[name];
  if (!start) throw new Error(`No engine named ${name}: chromium, firefox or webkit`);
  return start({ withoutSharedMemory });
}
