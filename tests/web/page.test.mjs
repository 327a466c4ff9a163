// The program on its page in Chromium: the console's bytes, the answers of
// each mode with the frames they draw read back from the canvas, exact, the
// run-time error report, a page without a 2D canvas, a page smaller than the
// raster, and a browser where the program cannot run. Each case opens the
// page afresh; none lets the browser report an error.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import {
  BlackBeyondRaster, CanvasAfterReport, ErrorTrace, FirstDifference, FrameBytes, FunctionAt,
  kBannerAndPrompt, kClear, kColumns, kNoCount, kReportLine, kRows, kSite, PageOnOwnSite,
  ReferenceDigests, Sampled, Sha256, TypeLine, WaitForOutput, WaitForRow,
  WaitForStatus, WasmFunctions,
} from './support.mjs';

const openPage = PageOnOwnSite();
const digests = ReferenceDigests();
// Frame 1 of a full run, once it has matched its reference digest.
let fullFrameOne = null;

async function Open(options) {
  const opened = await openPage(options);
  await WaitForOutput(opened.page, kBannerAndPrompt);
  return opened;
}

async function Close({ context, problems }) {
  await context.close();
  assert.deepEqual(problems, [], 'the browser reported no error');
}

test('banner and prompt, byte for byte, with the keyboard on the terminal', async () => {
  const opened = await Open();
  const { page } = opened;
  assert.equal(await page.evaluate(() => window.tesmirov.output), kBannerAndPrompt);
  assert.equal(await page.evaluate(() => window.tesmirov.status), null);
  assert.ok(
    await page.evaluate(() => document.getElementById('console').contains(document.activeElement)),
    'the terminal has the focus');
  assert.equal(await page.evaluate(() => window.__windowShown), false, 'no window before the answer');
  // What is typed shows right after the prompt, and Backspace takes it back.
  await page.keyboard.type('abc');
  await WaitForRow(page, 6, '^optymalizacja \\[1-slabo,2-mocno,inny - brak\\]: abc$');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('Backspace');
  await WaitForRow(page, 6, 'brak\\]:$');
  await Close(opened);
});

test('a full run draws frame 1 exactly, the window maximized and black beyond the raster', async () => {
  const opened = await Open();
  const { page } = opened;
  await TypeLine(page, '0');
  const canvas = await CanvasAfterReport(page, 1);
  const output = await page.evaluate(() => window.tesmirov.output);
  // The console cleared, then report lines only: frame 1's, and frame 2's too
  // where the page was read that late.
  assert.match(output.slice(kBannerAndPrompt.length), new RegExp('^' + '\\x1b\\[H\\x1b\\[2J(?:' +
    kReportLine.source.slice(1, -1) + ')+$'));
  // The console was cleared: the report starts on the top row.
  await WaitForRow(page, 0, '^' + kReportLine.source.slice(1, -5) + '$');
  const bytes = FrameBytes(canvas.rgba, canvas.width, canvas.height, 0);
  assert.equal(Sha256(bytes), digests.get('1 0'), 'frame 1, full sampling');
  assert.ok(BlackBeyondRaster(canvas.rgba, canvas.width, canvas.height));
  const geometry = await page.evaluate(() => {
    const frame = document.getElementById('graph-window').getBoundingClientRect();
    const title = document.querySelector('#graph-window .title').textContent;
    return { title, width: frame.width, top: frame.top, viewport: window.innerWidth };
  });
  assert.equal(geometry.title, 'Graph window application');
  assert.deepEqual([geometry.top, geometry.width], [0, geometry.viewport], 'maximized');
  assert.equal(canvas.width, geometry.viewport, 'the canvas fills the window, at device pixels');
  assert.ok(canvas.height >= kRows, `the whole raster is seen at 1920x1080 (${canvas.height} rows)`);
  fullFrameOne = bytes;
  await Close(opened);
});

// The answer's mode, seen in frame 1: the positions the mode draws as the
// full run drew them, black elsewhere.
test('answers select their modes', async (t) => {
  const kCases = [
    { answer: '1', mode: 1 }, { answer: '+1', mode: 1 }, { answer: '0001', mode: 1 },
    { answer: '$1', mode: 1 }, { answer: 'x1', mode: 1 }, { answer: '%1', mode: 1 },
    { answer: '&1', mode: 1 }, { answer: ' \t 1', mode: 1 }, { answer: '2', mode: 2 },
    { answer: '0x2', mode: 2 }, { answer: '%10', mode: 2 }, { answer: '2 and more', mode: 2 },
    { answer: '-1', mode: 0 }, { answer: '3', mode: 0 }, { answer: '127', mode: 0 },
    { answer: '257', mode: 0 }, { answer: '$FFFFFFFF', mode: 0 },
  ];
  assert.ok(fullFrameOne, 'frame 1 of a full run was read first');
  for (const c of kCases) {
    await t.test(`answer ${JSON.stringify(c.answer)}`, async () => {
      const opened = await Open();
      const { page } = opened;
      await TypeLine(page, c.answer);
      const canvas = await CanvasAfterReport(page, 1);
      const got = FrameBytes(canvas.rgba, canvas.width, canvas.height, c.mode);
      const want = Sampled(fullFrameOne, c.mode);
      assert.ok(got.equals(want), `mode ${c.mode}: ${FirstDifference(got, want)}`);
      await Close(opened);
    });
  }
});

test('empty lines are skipped, and the line typed after them is the answer', async () => {
  const opened = await Open();
  const { page } = opened;
  await TypeLine(page, '');
  await TypeLine(page, '   ');
  // Echoed, then taken back.
  await page.keyboard.type('9x');
  await WaitForRow(page, 8, '^9x$');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await WaitForRow(page, 8, '^$');
  await TypeLine(page, '1');
  const canvas = await CanvasAfterReport(page, 1);
  const got = FrameBytes(canvas.rgba, canvas.width, canvas.height, 1);
  const want = Sampled(fullFrameOne, 1);
  assert.ok(got.equals(want), FirstDifference(got, want));
  await Close(opened);
});

test('mode 1 draws frame 3 exactly', async () => {
  const opened = await Open();
  const { page } = opened;
  await TypeLine(page, '1');
  const canvas = await CanvasAfterReport(page, 3);
  assert.equal(Sha256(FrameBytes(canvas.rgba, canvas.width, canvas.height, 1)), digests.get('3 1'));
  await Close(opened);
});

test('unreadable answers end the run with error 106, its report and no window', async (t) => {
  const functions = WasmFunctions(path.join(kSite, 'tesmirov.wasm'));
  for (const answer of ['abc', '1.5', '2x', '-', '2147483648']) {
    await t.test(`answer ${JSON.stringify(answer)}`, async () => {
      const opened = await Open();
      const { page } = opened;
      await TypeLine(page, answer);
      assert.equal(await WaitForStatus(page), 106);
      const output = await page.evaluate(() => window.tesmirov.output);
      const trace = ErrorTrace(output);
      assert.equal(FunctionAt(functions, trace[0]), 'RunTesmirov(RunPlatform const&)');
      assert.equal(FunctionAt(functions, trace.at(-1)), 'main');
      assert.equal(await page.evaluate(() => window.__windowShown), false, 'no window');
      const ended = await page.locator('#ended').innerText();
      assert.match(ended, /exit status 106/);
      await Close(opened);
    });
  }
});

test('without a 2D canvas: the failure text, no frame, status 1', async () => {
  const opened = await Open({
    initScript: () => {
      HTMLCanvasElement.prototype.getContext = () => null;
    },
  });
  const { page } = opened;
  await TypeLine(page, '2');
  assert.equal(await WaitForStatus(page), 1);
  assert.equal(await page.evaluate(() => window.tesmirov.output), kBannerAndPrompt +
    'Window creation failed\nGraph window: the page has no 2D canvas to draw on\n' + kClear +
    'Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n');
  assert.equal(await page.locator('#graph-window').isHidden(), true);
  await Close(opened);
});

test('a page smaller than the raster shows what fits, and the run goes on', async () => {
  const opened = await Open({ viewport: { width: 800, height: 600 } });
  const { page } = opened;
  await TypeLine(page, '0');
  const canvas = await CanvasAfterReport(page, 1);
  assert.ok(canvas.width < kColumns && canvas.height < kRows, `${canvas.width}x${canvas.height}`);
  const got = FrameBytes(canvas.rgba, canvas.width, canvas.height, 0);
  const want = Buffer.from(fullFrameOne);
  for (let x = 0; x < kColumns; ++x) {
    for (let y = 0; y < kRows; ++y) if (x >= canvas.width || y >= canvas.height) want[x * kRows + y] = 0;
  }
  assert.ok(got.equals(want), FirstDifference(got, want));
  assert.ok(!got.includes(kNoCount));
  await CanvasAfterReport(page, 2);
  const output = await page.evaluate(() => window.tesmirov.output);
  assert.match(output.slice(kBannerAndPrompt.length), new RegExp('^' + '\\x1b\\[H\\x1b\\[2J(?:' +
    kReportLine.source.slice(1, -1) + '){2,}$'));
  await Close(opened);
});

// Where neither build can run, the page says why in words, and loads neither.
test('without WebAssembly or its vector instructions: the page says why', async (t) => {
  const kCases = [
    {
      name: 'no WebAssembly',
      initScript: () => {
        delete window.WebAssembly;
      },
      text: 'Tesmirov cannot run in this browser: it needs WebAssembly, which this browser does ' +
        'not have or has turned off.',
    },
    {
      name: 'no vector instructions',
      // An engine without them finds every module that uses them invalid.
      initScript: () => {
        WebAssembly.validate = () => false;
      },
      text: "Tesmirov cannot run in this browser: it needs WebAssembly's vector instructions " +
        '(SIMD), which this browser does not have.',
    },
  ];
  for (const c of kCases) {
    await t.test(c.name, async () => {
      const opened = await openPage({ initScript: c.initScript });
      const { page } = opened;
      await page.waitForFunction(() => !document.getElementById('ended').hidden);
      assert.deepEqual(await page.evaluate(() => ({
        text: document.getElementById('ended-text').textContent,
        build: window.tesmirov.build,
        output: window.tesmirov.output,
        loaded: typeof createTesmirov,
        windowHidden: document.getElementById('graph-window').hidden,
      })), { text: c.text, build: null, output: '', loaded: 'undefined', windowHidden: true });
      await Close(opened);
    });
  }
});
