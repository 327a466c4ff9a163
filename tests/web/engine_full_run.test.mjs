// A whole run in the engine under test (engines.mjs), answer 2: the window
// closed by the user after the first frame, and the run followed to its end:
// 100 report lines, each a second's pause after the last and its frame,
// status 0.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { kBuild, kEngine, TabsOnOwnSite } from './engines.mjs';
import { kBannerAndPrompt, kClear, kReportLine, ReportLines } from './support.mjs';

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

    // Each report line comes a second's pause and the next frame's drawing
    // (which the line itself reports) after the last. The margin is for the
    // lateness of noticing a line on a busy machine; a pause left out would
    // leave next to nothing.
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
    const drawn = [...output.matchAll(/narysowano w: ([0-9]+\.[0-9]{2})/g)].map((m) => m[1] * 1000);
    for (let i = 1; i < arrivals.length; ++i) {
      const line = closedAfter + i + 1;
      const pause = arrivals[i] - arrivals[i - 1] - drawn[line - 1];
      assert.ok(pause >= 750, `line ${line} came ${pause} ms after the last and its frame`);
    }
    assert.ok(output.startsWith(kBannerAndPrompt + kClear));
    const lines = output.slice(kBannerAndPrompt.length + kClear.length).match(/[^\n]*\n/g);
    assert.equal(lines.length, 100, 'report lines');
    for (const line of lines) assert.match(line, kReportLine);
    assert.match(ended, /exit status 0/);
    await tab.close();
    assert.deepEqual(tab.problems(), [], 'the page reported no error');
  });
