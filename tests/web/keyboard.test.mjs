// The page by keyboard: the focus stays with the console whatever is clicked,
// Ctrl+V pastes, a tab is a character of the line, Escape then Tab leaves the
// terminal, and at the end Enter starts the next run. Each answer is checked
// by what it draws: frame 1 in its mode against the reference digest.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  CanvasAfterReport, ConsoleHasFocus, FirstDifference, FrameBytes, kBannerAndPrompt, kColumns,
  kRows, PageOnOwnSite, ReferenceDigests, Sampled, Sha256, TypeLine, WaitForOutput, WaitForRow,
  WaitForStatus,
} from './support.mjs';

const openPage = PageOnOwnSite();
const kPromptRow = 6;
const kPrompt = '^optymalizacja \\[1-slabo,2-mocno,inny - brak\\]: ';

async function OpenOnly(options) {
  const opened = await openPage(options);
  await WaitForOutput(opened.page, kBannerAndPrompt);
  return opened;
}

async function Open(options) {
  fullFrameOne ??= await ReadFullFrameOne();
  return OpenOnly(options);
}

async function Close({ context, problems }) {
  await context.close();
  assert.deepEqual(problems, [], 'the browser reported no error');
}

// Frame 1 of a full run, read once, before the first page of a test opens,
// and checked against its digest.
let fullFrameOne = null;
async function ReadFullFrameOne() {
  const opened = await OpenOnly();
  await TypeLine(opened.page, '0');
  const canvas = await CanvasAfterReport(opened.page, 1);
  const bytes = FrameBytes(canvas.rgba, canvas.width, canvas.height, 0);
  assert.equal(Sha256(bytes), ReferenceDigests().get('1 0'), 'frame 1, full sampling');
  await Close(opened);
  return bytes;
}

// Frame 1 on the canvas is the full run's frame 1 as `mode` samples it, as
// far as the canvas reaches: the answer chose `mode`. Read as soon as its
// report line is out, before frame 2 starts.
async function AssertDrawsMode(page, mode) {
  const canvas = await CanvasAfterReport(page, 1);
  const got = FrameBytes(canvas.rgba, canvas.width, canvas.height, mode);
  const want = Sampled(fullFrameOne, mode);
  for (let x = 0; x < kColumns; ++x) {
    for (let y = 0; y < kRows; ++y) if (x >= canvas.width || y >= canvas.height) want[x * kRows + y] = 0;
  }
  assert.ok(got.equals(want), `mode ${mode}: ${FirstDifference(got, want)}`);
}

// Waits until the terminal's last row that shows the prompt, its trailing
// blanks left out, matches `pattern` (a regular expression's source).
async function WaitForPromptRow(page, pattern) {
  await page.waitForFunction((source) => {
    const rows = [...document.querySelectorAll('#console .xterm-rows > div')]
      .map((row) => row.textContent.replace(/\s+$/, ''));
    const prompts = rows.filter((row) => row.startsWith('optymalizacja'));
    return prompts.length > 0 && new RegExp(source).test(prompts.at(-1));
  }, pattern, { polling: 'raf' });
}

test('clicks anywhere leave the keyboard with the console', async () => {
  const opened = await Open();
  const { page } = opened;
  // At the prompt: a click on the desk, then the answer typed.
  await page.mouse.click(400, 300);
  assert.ok(await ConsoleHasFocus(page), 'after a click on the desk');
  await TypeLine(page, '2');
  await CanvasAfterReport(page, 1);
  // With the window open: its client area and its caption.
  for (const selector of ['#graph-window .client', '#graph-window .caption .title']) {
    await page.locator(selector).click();
    assert.ok(await ConsoleHasFocus(page), `after a click on ${selector}`);
  }
  // The Close button still closes the window.
  await page.getByRole('button', { name: 'Close' }).click();
  assert.equal(await page.locator('#graph-window').isHidden(), true, 'closed');
  assert.ok(await ConsoleHasFocus(page), 'after a click on Close');
  await Close(opened);
});

test('a double-click on "Run again" leaves the keyboard with the new run', async () => {
  const opened = await Open();
  const { page } = opened;
  await TypeLine(page, 'abc');
  assert.equal(await WaitForStatus(page), 106);
  await page.getByRole('button', { name: 'Run again' }).dblclick();
  await WaitForOutput(page, kBannerAndPrompt);
  assert.ok(await ConsoleHasFocus(page));
  await TypeLine(page, '1');
  await AssertDrawsMode(page, 1);
  await Close(opened);
});

test('Ctrl+V, Ctrl+Shift+V and Shift+Insert paste; a pasted line end answers', async (t) => {
  const kCases = [
    { keys: 'Control+V', text: '2\n', mode: 2 },
    { keys: 'Control+Shift+V', text: '1\n', mode: 1 },
    { keys: 'Shift+Insert', text: '2\r\n', mode: 2 },
    { keys: 'Control+V', text: '2\t3\n', mode: 2 },
  ];
  for (const c of kCases) {
    await t.test(`${c.keys} ${JSON.stringify(c.text)}`, async () => {
      const opened = await Open();
      const { page, context } = opened;
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await page.evaluate((text) => navigator.clipboard.writeText(text), c.text);
      await page.keyboard.press(c.keys);
      await AssertDrawsMode(page, c.mode);
      await Close(opened);
    });
  }
});

test('a tab is a character of the line: echoed, erased, and a blank to the reader', async () => {
  const opened = await Open();
  const { page } = opened;
  await page.keyboard.type('2');
  await page.keyboard.press('Tab');
  assert.ok(await ConsoleHasFocus(page), 'Tab stays in the terminal');
  await page.keyboard.type('3');
  // The prompt ends in column 45; the tab after "2" reaches the stop at 48.
  await WaitForRow(page, kPromptRow, kPrompt + '2  3$');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await WaitForRow(page, kPromptRow, kPrompt + '2$');
  await page.keyboard.press('Tab');
  await page.keyboard.type('3');
  await WaitForRow(page, kPromptRow, kPrompt + '2  3$');
  await page.keyboard.press('Enter');
  // "2<Tab>3" reads as 2, as "2 3" does.
  await AssertDrawsMode(page, 2);
  await Close(opened);
});

test('Escape then Tab or Shift+Tab moves the keyboard out of the terminal', async (t) => {
  for (const keys of ['Tab', 'Shift+Tab']) {
    await t.test(keys, async () => {
      const opened = await Open();
      const { page } = opened;
      assert.equal(await page.locator('#console-cue').isVisible(), false, 'no cue at first');
      await page.keyboard.press('Escape');
      await page.keyboard.press(keys);
      assert.equal(await ConsoleHasFocus(page), false);
      assert.equal(await page.locator('#console-cue').isVisible(), true, 'a cue to click');
      // Nothing was typed into the line: the prompt's row is as it was.
      await WaitForRow(page, kPromptRow, kPrompt.slice(0, -1) + '$');
      // A click brings it back, and the answer then typed is taken.
      await page.mouse.click(400, 300);
      assert.ok(await ConsoleHasFocus(page));
      assert.equal(await page.locator('#console-cue').isVisible(), false, 'the cue gone');
      await TypeLine(page, '1');
      await AssertDrawsMode(page, 1);
      await Close(opened);
    });
  }
});

test('on a phone: a cue to tap the console, a numeric keyboard, an Enter key', async () => {
  const opened = await Open({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    context: { isMobile: true, hasTouch: true },
  });
  const { page } = opened;
  const cue = page.locator('#console-cue');
  const enter = page.getByRole('button', { name: 'Enter', exact: true });
  assert.equal(await cue.isVisible(), true, 'the cue, before any tap');
  // The answers that choose a mode are numbers; a numeric keyboard may have
  // no Enter key of its own.
  assert.equal(await page.locator('#console textarea').getAttribute('inputmode'), 'numeric');
  assert.equal(await enter.isVisible(), true, "the page's own Enter key");
  await page.locator('#console').tap();
  assert.ok(await ConsoleHasFocus(page));
  assert.equal(await cue.isVisible(), false, 'no cue once the console is tapped');
  await page.keyboard.type('2');
  await enter.tap();
  await AssertDrawsMode(page, 2);
  assert.equal(await enter.isVisible(), false, 'no Enter key once the answer is taken');
  await Close(opened);
});

test('at the end, Enter starts the next run by keyboard alone', async (t) => {
  const kCases = [
    { name: 'on the focused "Run again"', clickTerminal: false },
    { name: 'on the terminal', clickTerminal: true },
  ];
  for (const c of kCases) {
    await t.test(c.name, async () => {
      const opened = await Open();
      const { page } = opened;
      await TypeLine(page, 'abc');
      assert.equal(await WaitForStatus(page), 106);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'run-again');
      if (c.clickTerminal) {
        await page.locator('#console').click();
        assert.ok(await ConsoleHasFocus(page));
      }
      await page.keyboard.press('Enter');
      await WaitForOutput(page, kBannerAndPrompt);
      assert.equal(await page.evaluate(() => window.tesmirov.status), null);
      // The Enter that started the run is no line of it: the prompt's row
      // holds nothing typed, and the next line typed is the answer.
      await WaitForPromptRow(page, kPrompt.slice(0, -1) + '$');
      await TypeLine(page, '2');
      await AssertDrawsMode(page, 2);
      await Close(opened);
    });
  }
});
