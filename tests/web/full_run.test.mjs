// One whole run on a page at device-pixel ratio 2, answer 2: frames read back
// exactly at device pixels, from the canvas and from a screenshot of the
// screen, then the window closed early and the run followed to its end (100
// report lines, a pause of a second after each, status 0), and the page's
// offer to run it again taken.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  AssertRunToItsEnd, BlackBeyondRaster, CanvasAfterReport, DecodePng, FrameBytes,
  kBannerAndPrompt, kColumns, kRows, PageOnOwnSite, PositionUsed, ReferenceDigests, ReportLines,
  Sha256, TypeLine, WaitForOutput, WaitForStatus,
} from './support.mjs';

const openPage = PageOnOwnSite();

// From zoom 30 on every position of the raster lies inside the set, so frames
// 30 to 100 are the same; in mode 2 they are a grid of light grey dots.
const kUniformFrom = 30;
const kLightGrey = [224, 224, 224];

test('a run at device-pixel ratio 2, closed early, to its end', { timeout: 1800000 }, async () => {
  const { context, page, problems } = await openPage({ deviceScaleFactor: 2 });
  await WaitForOutput(page, kBannerAndPrompt);
  await TypeLine(page, '2');

  // The canvas holds a pixel for each device pixel of the window's client
  // area, and fills it.
  const canvas = await CanvasAfterReport(page, kUniformFrom, 900000);
  const client = await page.locator('#graph-window .client').boundingBox();
  assert.deepEqual([canvas.width, canvas.height],
    [Math.round(client.width * 2), Math.round(client.height * 2)]);
  const box = await page.locator('#graph').boundingBox();
  assert.deepEqual([box.width, box.height], [client.width, client.height]);
  const bytes = FrameBytes(canvas.rgba, canvas.width, canvas.height, 2);
  assert.equal(Sha256(bytes), ReferenceDigests().get('100 2'), `frame ${kUniformFrom}, mode 2`);
  assert.ok(BlackBeyondRaster(canvas.rgba, canvas.width, canvas.height));

  // On the screen, each position is one device pixel: the dots stand alone,
  // three black pixels apart, none smeared into its neighbours.
  const screenshot = DecodePng(await page.screenshot({
    clip: { x: box.x, y: box.y, width: Math.ceil(kColumns / 2), height: Math.ceil(kRows / 2) },
  }));
  let wrong = 0;
  for (let y = 0; y < kRows; ++y) {
    for (let x = 0; x < kColumns; ++x) {
      const at = (y * screenshot.width + x) * 4;
      const want = PositionUsed(x, y, 2) ? kLightGrey : [0, 0, 0];
      if (want.some((value, i) => screenshot.rgba[at + i] !== value)) ++wrong;
    }
  }
  assert.equal(wrong, 0, 'pixels on the screen unlike the frame');

  // Closed early: the window goes, the run does not.
  const closedAfter = ReportLines(await page.evaluate(() => window.tesmirov.output));
  await page.getByRole('button', { name: 'Close' }).click();
  assert.equal(await page.locator('#graph-window').isHidden(), true);

  // Each report line's arrival, to check the pause before it.
  const arrivals = [];
  for (let lines = closedAfter + 1; lines <= 100; ++lines) {
    await page.waitForFunction(
      (wanted) => (window.tesmirov.output.match(/narysowano w: /g) || []).length >= wanted,
      lines, { timeout: 120000, polling: 'raf' });
    arrivals.push(Date.now());
  }
  assert.equal(await WaitForStatus(page, 120000), 0);

  AssertRunToItsEnd(await page.evaluate(() => window.tesmirov.output), closedAfter, arrivals);
  assert.match(await page.locator('#ended').innerText(), /exit status 0/);

  // The page offers another run, which starts from the banner.
  await page.getByRole('button', { name: 'Run again' }).click();
  await WaitForOutput(page, kBannerAndPrompt);
  assert.equal(await page.evaluate(() => [window.tesmirov.output, window.tesmirov.status]).then(
    ([text, status]) => text === kBannerAndPrompt && status === null), true);
  await context.close();
  assert.deepEqual(problems, [], 'the browser reported no error');
});
