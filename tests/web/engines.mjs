// The engine under test, for engine*.test.mjs: TESMIROV_ENGINE names it
// (chromium, firefox or webkit, as scripts/engines.mjs drives them; chromium
// by default), and TESMIROV_BUILD the build of the program the page must
// choose in it (threads by default); for Chromium and single-thread, the page
// is opened without SharedArrayBuffer, as WebKitGTK has none.
import { after, before } from 'node:test';

import { StartEngine } from '../../scripts/engines.mjs';
import { KeepFramesAtReports, ServeSite } from './support.mjs';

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
  // Each tab keeps the canvas at each report line from its load on, before
  // the program can have drawn a frame.
  return async () => {
    const tab = await engine.open(site.url);
    await tab.evaluate(KeepFramesAtReports);
    return tab;
  };
}
