// The program on its page in the engine under test (engines.mjs): the build
// the page chooses and says it runs, the console's bytes, answers with their
// frames read back exactly from the canvas, and the run-time error report of
// an unreadable answer. Each case opens the page afresh; none lets the page
// report an error.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { kBuild, kEngine, kWasmFile, TabsOnOwnSite } from './engines.mjs';
import {
  CanvasAtReport, ErrorTrace, FirstDifference, FrameBytes, FunctionAt, kBannerAndPrompt, kClear,
  kColumns, kReportLine, kRows, kSite, ReferenceDigests, Sha256, WasmFunctions,
} from './support.mjs';

const openTab = TabsOnOwnSite();
const digests = ReferenceDigests();

async function Open() {
  const tab = await openTab();
  await tab.waitFor((wanted) => window.tesmirov?.output === wanted, kBannerAndPrompt, 30000);
  return tab;
}

async function Close(tab) {
  await tab.close();
  assert.deepEqual(tab.problems(), [], 'the page reported no error');
}

test(`${kEngine}: the ${kBuild} build, its banner and prompt byte for byte`, async () => {
  const tab = await Open();
  const seen = await tab.evaluate(() => ({
    output: window.tesmirov.output,
    status: window.tesmirov.status,
    build: window.tesmirov.build,
    note: document.getElementById('build').textContent,
    windowHidden: document.getElementById('graph-window').hidden,
    endedHidden: document.getElementById('ended').hidden,
  }));
  assert.deepEqual(seen, {
    output: kBannerAndPrompt,
    status: null,
    build: kBuild,
    note: {
      threads: 'Tesmirov runs on a thread of its own, beside the page.',
      'single-thread': "Tesmirov runs on the page's own thread: " +
        'this browser gives the page no shared memory.',
    }[kBuild],
    windowHidden: true,
    endedHidden: true,
  });
  await Close(tab);
});

test(`${kEngine}: answers draw their frames exactly`, async (t) => {
  const kCases = [
    { answer: '0', frame: 1, mode: 0 },
    { answer: '1', frame: 3, mode: 1 },
  ];
  for (const c of kCases) {
    await t.test(`answer ${c.answer}, frame ${c.frame}`, async () => {
      const tab = await Open();
      await tab.typeLine(c.answer);
      const canvas = await tab.waitFor(CanvasAtReport,
        { wanted: c.frame, columns: kColumns, rows: kRows }, 120000);
      assert.deepEqual([canvas.width, canvas.height], [kColumns, kRows], 'the whole raster is seen');
      const bytes = FrameBytes(Buffer.from(canvas.rgba, 'base64'), canvas.width, canvas.height, c.mode);
      const want = digests.get(`${c.frame} ${c.mode}`);
      assert.equal(Sha256(bytes), want, `frame ${c.frame}, mode ${c.mode}`);
      const output = await tab.evaluate(() => window.tesmirov.output);
      const lines = output.slice(kBannerAndPrompt.length + kClear.length).match(/[^\n]*\n/g);
      assert.ok(output.startsWith(kBannerAndPrompt + kClear), JSON.stringify(output));
      assert.ok(lines.length >= c.frame, JSON.stringify(output));
      for (const line of lines) assert.match(line, kReportLine);
      await Close(tab);
    });
  }
});

test(`${kEngine}: an unreadable answer ends the run with error 106 and its report`, async () => {
  const functions = WasmFunctions(path.join(kSite, kWasmFile));
  const tab = await Open();
  await tab.typeLine('abc');
  const status = await tab.waitFor(() => window.tesmirov.status, null, 30000);
  assert.equal(status, 106);
  const { output, ended, windowShown } = await tab.evaluate(() => ({
    output: window.tesmirov.output,
    ended: document.getElementById('ended-text').textContent,
    windowShown: !document.getElementById('graph-window').hidden,
  }));
  const trace = ErrorTrace(output);
  // Byte offsets into the module, or where the engine gives none (WebKit),
  // the functions' indices.
  const named = (address) => kEngine === 'webkit'
    ? functions.find((f) => f.index === address)?.name : FunctionAt(functions, address);
  assert.equal(named(trace[0]), 'RunTesmirov(RunPlatform const&)');
  assert.equal(named(trace.at(-1)), 'main');
  assert.equal(windowShown, false, 'no window');
  assert.match(ended, /exit status 106/);
  await Close(tab);
});
