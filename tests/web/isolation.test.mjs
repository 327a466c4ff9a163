// The page from a host that sends the cross-origin isolation headers, and from
// one that does not, where the page's own service worker adds them and the
// page reloads once under it. Either way the program runs (its banner and
// prompt, and an answer's outcome) and the worker controls the page. Where
// no worker can run either, the program runs without shared memory.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { LaunchChromium } from '../../scripts/chromium.mjs';
import {
  kBannerAndPrompt, kErrorReport, LaunchBrowser, OpenPage, ServeSite, TypeLine, WaitForOutput,
  WaitForStatus,
} from './support.mjs';

let browser;

before(async () => {
  browser = await LaunchBrowser();
});

after(async () => {
  await browser?.close();
});

// The program waiting at its prompt, then an answer that is not a number:
// the run-time error report and status 106, and no error reported by the
// browser up to the page's close.
async function AssertAnswerFails({ context, page, problems }) {
  assert.equal(await page.evaluate(() => window.tesmirov.output), kBannerAndPrompt);
  await TypeLine(page, 'abc');
  assert.equal(await WaitForStatus(page), 106);
  const output = await page.evaluate(() => window.tesmirov.output);
  assert.match(output.slice(kBannerAndPrompt.length), kErrorReport);
  await context.close();
  assert.deepEqual(problems, [], 'the browser reported no error');
}

test('served with and without the headers', async (t) => {
  const kCases = [
    { isolationHeaders: true, loads: 1 },
    { isolationHeaders: false, loads: 2 },
  ];
  for (const c of kCases) {
    await t.test(c.isolationHeaders ? 'with the headers' : 'without them', async () => {
      const site = await ServeSite({ isolationHeaders: c.isolationHeaders });
      try {
        const response = await fetch(site.url);
        assert.equal(response.headers.has('cross-origin-embedder-policy'), c.isolationHeaders);
        assert.equal(response.headers.has('cross-origin-opener-policy'), c.isolationHeaders);

        const { context, page, problems, navigations } = await OpenPage(browser, site.url);
        await WaitForOutput(page, kBannerAndPrompt);
        assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
        assert.equal(navigations.length, c.loads, 'loads of the page');
        // Either way the worker comes to control the page (to keep its files
        // for a load without the network); without the headers it made the
        // page isolated.
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
        await AssertAnswerFails({ context, page, problems });
      } finally {
        site.server.close();
      }
    });
  }
});

// Where the page cannot be isolated (no headers, and plain HTTP from a host
// other than this one, where no service worker can run to add them), it has
// no shared memory, and runs the program on its own thread.
test('served without the headers over plain HTTP from another host', async () => {
  const site = await ServeSite({ isolationHeaders: false });
  const elsewhere = await LaunchChromium({
    args: ['--host-resolver-rules=MAP tesmirov.test 127.0.0.1'],
  });
  try {
    const url = site.url.replace('127.0.0.1', 'tesmirov.test');
    const { context, page, problems, navigations } = await OpenPage(elsewhere, url);
    await WaitForOutput(page, kBannerAndPrompt);
    assert.deepEqual(await page.evaluate(() => [window.isSecureContext, window.crossOriginIsolated,
      window.tesmirov.build, document.getElementById('build').textContent]), [false, false,
      'single-thread', "Tesmirov runs on the page's own thread: the page has no shared memory " +
      'here, not being cross-origin isolated.']);
    assert.equal(navigations.length, 1, 'loads of the page');
    await AssertAnswerFails({ context, page, problems });
  } finally {
    await elsewhere.close();
    site.server.close();
  }
});
