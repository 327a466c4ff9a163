// A whole run in the engine under test (engines.mjs), answer 2: the window
// closed by the user after the first frame, and the run followed to its end:
// 100 report lines, each a second's pause after the last and its frame,
// status 0.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { kBuild, kEngine, TabsOnOwnSite } from './engines.mjs';
import { AssertRunToItsEnd, kBannerAndPrompt, ReportLines } from './support.mjs';

const openTab = TabsOnOwnSite();

// When the console shows `wanted` report lines: the page's clock then.
function Reported(wanted) {
  return (window.tesmirov.output.match(/narysowano w: /g) || []).length >= wanted &&
    performance.now();
}

test(`${kEngine}, ${kBuild} build: the window closed early, the run to its end`,
  { timeout: 1800000 }, async () => {
    const tab = await openTab();
    await tab.waitFor((wanted) => window.tesmirov?.output === wanted, kBannerAndPrompt, 30000);
    await tab.typeLine('2');
    await tab.waitFor(Reported, 1, 120000);
    await tab.click('#graph-window .close');
    assert.equal(await tab.evaluate(() => document.getElementById('graph-window').hidden), true);

    // Each report line's arrival by the page's clock, to check the pause
    // before it.
    const closedAfter = ReportLines(await tab.evaluate(() => window.tesmirov.output));
    const arrivals = [];
    for (let lines = closedAfter + 1; lines <= 100; ++lines) {
      arrivals.push(await tab.waitFor(Reported, lines, 120000));
    }
    const { status } = await tab.waitFor(
      () => window.tesmirov.status !== null && { status: window.tesmirov.status }, null, 120000);
    assert.equal(status, 0);

    const { output, ended } = await tab.evaluate(() => ({
      output: window.tesmirov.output,
      ended: document.getElementById('ended-text').textContent,
    }));
    AssertRunToItsEnd(output, closedAfter, arrivals);
    assert.match(ended, /exit status 0/);
    await tab.close();
    assert.deepEqual(tab.problems(), [], 'the page reported no error');
  });
