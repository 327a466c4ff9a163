// The page's layout while the frames draw: in a maximized browser on a 1080p
// screen and on a laptop's screen at 125%, the whole raster and the last
// report line on screen together, nothing over the raster; and under device
// emulation the window's whole area at device pixels.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { LaunchChromium } from '../../scripts/chromium.mjs';
import {
  CanvasAfterReport, FrameBytes, kBannerAndPrompt, kColumns, kRows, LaunchBrowser, OpenPage,
  ReferenceDigests, ServeSite, Sha256, TypeLine, WaitForOutput,
} from './support.mjs';

let browser;
let scaledBrowser;
let site;

before(async () => {
  browser = await LaunchBrowser();
  // A real device-pixel ratio, as a laptop's screen at 125% has.
  scaledBrowser = await LaunchChromium({ args: ['--force-device-scale-factor=1.25'] });
  site = await ServeSite();
});

after(async () => {
  await browser?.close();
  await scaledBrowser?.close();
  site?.server.close();
});

// Where the raster and the console's last report line are, in CSS pixels,
// and which elements lie over the raster's area, looked up on a grid of
// points across it.
async function Geometry(page) {
  return page.evaluate(([columns, rows]) => {
    const canvas = document.getElementById('graph');
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const raster = { left: box.left, top: box.top, right: box.left + columns / ratio,
                     bottom: box.top + rows / ratio };
    const over = new Set();
    for (let i = 0; i <= 16; ++i) {
      for (let j = 0; j <= 8; ++j) {
        // Just inside the raster's last device pixel at the far edges.
        const x = raster.left + (raster.right - raster.left - 0.5) * i / 16;
        const y = raster.top + (raster.bottom - raster.top - 0.5) * j / 8;
        const element = document.elementFromPoint(x, y);
        if (element !== canvas) over.add(element ? element.id || element.className : 'nothing');
      }
    }
    const reports = [...document.querySelectorAll('#console .xterm-rows > div')]
      .filter((row) => row.textContent.startsWith('narysowano w: '));
    const last = reports.at(-1)?.getBoundingClientRect();
    return {
      ratio, raster, over: [...over], innerWidth, innerHeight,
      lastReport: last && { top: last.top, bottom: last.bottom },
    };
  }, [kColumns, kRows]);
}

test('the whole raster and the last report line fit together', async (t) => {
  const kCases = [
    { name: '1920x960 at ratio 1', scaled: false, ratio: 1, width: 1920, height: 960 },
    { name: '1536x730 at a real ratio of 1.25', scaled: true, ratio: 1.25, width: 1536, height: 730 },
  ];
  for (const c of kCases) {
    await t.test(c.name, async () => {
      const viewport = { width: c.width, height: c.height };
      const { context, page, problems } = c.scaled
        ? await OpenPage(scaledBrowser, site.url, { realViewport: viewport })
        : await OpenPage(browser, site.url, { viewport });
      await WaitForOutput(page, kBannerAndPrompt);
      await TypeLine(page, '0');
      const canvas = await CanvasAfterReport(page, 1);
      assert.equal(Sha256(FrameBytes(canvas.rgba, canvas.width, canvas.height, 0)),
        ReferenceDigests().get('1 0'), 'frame 1, full sampling');
      const geometry = await Geometry(page);
      assert.deepEqual([geometry.innerWidth, geometry.innerHeight, geometry.ratio],
        [c.width, c.height, c.ratio], 'the viewport');
      assert.ok(canvas.width >= kColumns && canvas.height >= kRows,
        `the window holds the raster: ${canvas.width}x${canvas.height} device pixels`);
      const { raster, lastReport } = geometry;
      assert.ok(raster.right <= c.width && raster.bottom <= c.height,
        `the raster on screen: ${JSON.stringify(raster)}`);
      assert.deepEqual(geometry.over, [], 'nothing over the raster');
      assert.ok(lastReport, 'a report line on the console');
      assert.ok(lastReport.top >= raster.bottom && lastReport.bottom <= c.height,
        `the last report line on screen below the raster: ${JSON.stringify(lastReport)}`);
      await context.close();
      assert.deepEqual(problems, [], 'the browser reported no error');
    });
  }
});

test('under device emulation at ratio 2 the canvas fills the window at device pixels', async () => {
  const { context, page, problems } = await OpenPage(browser, site.url, { deviceScaleFactor: 2 });
  await WaitForOutput(page, kBannerAndPrompt);
  await TypeLine(page, '0');
  const canvas = await CanvasAfterReport(page, 1);
  const client = await page.locator('#graph-window .client').boundingBox();
  const shown = await page.locator('#graph').boundingBox();
  assert.deepEqual([canvas.width, canvas.height],
    [Math.round(client.width * 2), Math.round(client.height * 2)], 'device pixels of the area');
  assert.deepEqual([shown.width, shown.height], [client.width, client.height], 'the whole area');
  assert.equal(Sha256(FrameBytes(canvas.rgba, canvas.width, canvas.height, 0)),
    ReferenceDigests().get('1 0'), 'frame 1, full sampling');
  await context.close();
  assert.deepEqual(problems, [], 'the browser reported no error');
});
