// The three browser engines the page is tested in, behind one small interface:
// Chromium through Playwright (playwright-core), Firefox ESR through
// Puppeteer (puppeteer-core, over WebDriver BiDi) and WebKitGTK's MiniBrowser
// through WebKitWebDriver (classic WebDriver, webdriver.mjs). Each opens the
// page in a window of 1920x1080 CSS px or more and gives a tab:
//   evaluate(fn, arg)        fn(arg) run in the page; its result (JSON)
//   waitFor(fn, arg, ms)     the first truthy fn(arg), tried on each
//                            animation frame of the page's
//   typeLine(text)           the text typed into the terminal, then Enter
//   click(selector)          a click on the element
//   problems()               what the page reported as errors meanwhile
//   close()
// TESMIROV_ENGINE names the engine under test (chromium by default), and
// TESMIROV_BUILD the build of the program the page must choose in it
// (threads by default); for Chromium and single-thread, the page is opened
// without SharedArrayBuffer, as WebKitGTK has none.
import { accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { LaunchBrowser, OpenPage, ServeSite } from './support.mjs';
import { kEnterKey, WebKitSession } from './webdriver.mjs';

const kTop = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kViewport = { width: 1920, height: 1080 };

export const kEngine = process.env.TESMIROV_ENGINE || 'chromium';
export const kBuild = process.env.TESMIROV_BUILD || 'threads';
// The program's module in each build, for the names of its functions.
export const kWasmFile = { threads: 'tesmirov.wasm', 'single-thread': 'tesmirov-single-thread.wasm' }[kBuild];

// The program's shared memory taken away before the page's scripts run.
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

async function StartChromium() {
  const browser = await LaunchBrowser();
  return {
    async open(url) {
      const { context, page, problems } = await OpenPage(browser, url, {
        viewport: kViewport,
        initScript: kBuild === 'single-thread' ? WithoutSharedMemory : undefined,
      });
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        async waitFor(fn, arg, timeout) {
          const handle = await page.waitForFunction(fn, arg, { timeout, polling: 'raf' });
          const value = await handle.jsonValue();
          await handle.dispose();
          return value;
        },
        async typeLine(text) {
          if (text !== '') await page.keyboard.type(text);
          await page.keyboard.press('Enter');
        },
        click: (selector) => page.click(selector),
        problems: () => problems,
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function StartFirefox() {
  const puppeteer = createRequire(path.join(kTop, 'web/package.json'))('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.TESMIROV_FIREFOX || OnPath('firefox-esr'),
    headless: true,
  });
  return {
    async open(url) {
      const page = await browser.newPage();
      const problems = [];
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warn') {
          problems.push(`console ${message.type()}: ${message.text()}`);
        }
      });
      page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
      page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
      page.on('dialog', (dialog) => {
        problems.push(`dialog: ${dialog.type()} ${dialog.message()}`);
        dialog.dismiss();
      });
      await page.setViewport(kViewport);
      await page.goto(url);
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        async waitFor(fn, arg, timeout) {
          const handle = await page.waitForFunction(fn, { timeout, polling: 'raf' }, arg);
          const value = await handle.jsonValue();
          await handle.dispose();
          return value;
        },
        async typeLine(text) {
          if (text !== '') await page.keyboard.type(text);
          await page.keyboard.press('Enter');
        },
        click: (selector) => page.click(selector),
        problems: () => problems,
        close: () => page.close(),
      };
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

// The engine under test and the site, started before the file's tests and
// ended after them. Returns OpenTab: () => a tab on the page.
export function TabsOnOwnSite() {
  let engine;
  let site;
  before(async () => {
    site = await ServeSite();
    engine = await { chromium: StartChromium, firefox: StartFirefox, webkit: StartWebKit }[kEngine]();
  });
  after(async () => {
    await engine?.close();
    site?.server.close();
  });
  return () => engine.open(site.url);
}

// For tab.waitFor: once `wanted` report lines are on the console, the pixels
// of the raster's part of the canvas, read at once in the same animation
// frame (before the pause after that frame is over), as {width, height,
// rgba (base64)}. The page copies what was drawn to the canvas before it
// shows each piece of text, so the canvas then holds the whole frame.
export function CanvasWhenReported({ wanted, columns, rows }) {
  const output = window.tesmirov.output;
  if ((output.match(/narysowano w: /g) || []).length < wanted) return false;
  // Read through a copy of its own, so that the page's canvas is never read
  // back (the browser warns when a canvas is read back often).
  const canvas = document.getElementById('graph');
  const width = Math.min(canvas.width, columns);
  const height = Math.min(canvas.height, rows);
  const copy = document.createElement('canvas');
  copy.width = width;
  copy.height = height;
  const context = copy.getContext('2d', { willReadFrequently: true });
  context.drawImage(canvas, 0, 0);
  const image = context.getImageData(0, 0, width, height);
  let binary = '';
  for (let i = 0; i < image.data.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
  }
  return { width, height, rgba: btoa(binary) };
}
