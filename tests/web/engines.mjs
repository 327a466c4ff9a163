// The engine under test, for engine*.test.mjs: TESMIROV_ENGINE names it
// (chromium, firefox or webkit, as scripts/engines.mjs drives them; chromium
// by default), and TESMIROV_BUILD the build of the program the page must
// choose in it (threads by default); for Chromium and single-thread, the page
// is opened without SharedArrayBuffer, as WebKitGTK has none.
import { after, before } from 'node:test';

import { StartEngine } from '../../scripts/engines.mjs';
import { ServeSite } from './support.mjs';

export const kEngine = process.env.TESMIROV_ENGINE || 'chromium';
export const kBuild = process.env.TESMIROV_BUILD || 'threads';
// The program's module in each build, for the names of its functions.
export const kWasmFile = { threads: 'tesmirov.wasm', 'single-thread': 'tesmirov-single-thread.wasm' }[kBuild];

// The engine under test and the site, started before the file's tests and
// ended after them. Returns OpenTab: () => a tab on the page.
export function TabsOnOwnSite() {
  let engine;
  let site;
  before(async () => {
    site = await ServeSite();
    engine = await StartEngine(kEngine, { withoutSharedMemory: kBuild === 'single-thread' });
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
