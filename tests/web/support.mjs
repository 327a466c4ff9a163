// What the browser tests share: the page served by a server of their own,
// Chromium driven through Playwright, the program's console and canvas read
// back, the reference frames, and the names of tesmirov.wasm's functions.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { LaunchChromium } from '../../scripts/chromium.mjs';
import { Serve } from '../../scripts/serve-web.mjs';

const kTop = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The installed page (cmake --install of the WebAssembly build).
export const kSite = process.env.TESMIROV_SITE || path.join(kTop, 'build/web');
const kTestData = path.join(kTop, 'tests/data');

export const kColumns = 1601;
export const kRows = 801;

export const kBannerAndPrompt =
  'Program: Tesmirov\r\n' +
  '===========================\r\n' +
  'code:\tJorvask\r\n' +
  'url:\t\thttps://tesmirov.example.org/\r\n' +
  '===========================\r\n' +
  '>\r\n' +
  'optymalizacja [1-slabo,2-mocno,inny - brak]: ';
export const kClear = '\x1b[H\x1b[2J';
export const kReportLine = /^narysowano w: [0-9]+\.[0-9]{2}\r\n$/;
// The run-time error report: the failing address (group 1), the trace's
// entries (group 2), an empty line.
export const kErrorReport = /^Runtime error 106 at \$([0-9A-F]{8})\r\n((?: {2}\$[0-9A-F]{8}\r\n)+)\r\n$/;

// The trace of the run-time error report that follows the banner and prompt
// in `output`, its addresses as numbers, once checked: the failing address
// first, and no more entries than a console shows.
export function ErrorTrace(output) {
  assert.ok(output.startsWith(kBannerAndPrompt));
  const report = kErrorReport.exec(output.slice(kBannerAndPrompt.length));
  assert.ok(report, JSON.stringify(output));
  const trace = report[2].trim().split(/\s+/).map((entry) => parseInt(entry.slice(1), 16));
  assert.equal(trace[0], parseInt(report[1], 16), 'the failing address comes first');
  assert.ok(trace.length <= 9, 'at most nine entries on a console');
  return trace;
}

// The positions a sampling mode draws, as the program's raster chooses them.
export function PositionUsed(x, y, mode) {
  if (mode === 1) return x % 2 === 1 && y % 2 === 1;
  if (mode === 2) return x % 4 === 0 && y % 4 === 0;
  return true;
}

// Counts 1 to 30 in the VGA default palette, 6-bit components times 4: the
// sixteen EGA colours, then the grey ramp (count 16 is black).
const kEga = [
  [0, 0, 0], [0, 0, 42], [0, 42, 0], [0, 42, 42], [42, 0, 0], [42, 0, 42], [42, 21, 0],
  [42, 42, 42], [21, 21, 21], [21, 21, 63], [21, 63, 21], [21, 63, 63], [63, 21, 21],
  [63, 21, 63], [63, 63, 21], [63, 63, 63],
];
const kGrey = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63];
const kCountOfColour = new Map();
for (let count = 1; count <= 30; ++count) {
  const [r, g, b] = count < 16 ? kEga[count] : Array(3).fill(kGrey[count - 16]);
  if (count !== 16) kCountOfColour.set((r * 4) << 16 | (g * 4) << 8 | (b * 4), count);
}
// A colour no count has.
export const kNoCount = 255;

// The frame's bytes as the reference digests take them: column by column,
// each from the top, the count where `mode` draws the position and 0 where
// it does not, from the canvas's RGBA pixels (`width` wide). Black is 0 where
// the mode draws nothing and count 16 where it does; a colour of no count is
// kNoCount.
export function FrameBytes(rgba, width, height, mode) {
  const bytes = Buffer.alloc(kColumns * kRows);
  for (let x = 0; x < Math.min(width, kColumns); ++x) {
    for (let y = 0; y < Math.min(height, kRows); ++y) {
      const at = (y * width + x) * 4;
      const colour = rgba[at] << 16 | rgba[at + 1] << 8 | rgba[at + 2];
      let count = kCountOfColour.get(colour) ?? kNoCount;
      if (colour === 0) count = PositionUsed(x, y, mode) ? 16 : 0;
      bytes[x * kRows + y] = count;
    }
  }
  return bytes;
}

// Whether every pixel of the canvas beyond the raster is black.
export function BlackBeyondRaster(rgba, width, height) {
  for (let y = 0; y < height; ++y) {
    for (let x = y < kRows ? kColumns : 0; x < width; ++x) {
      const at = (y * width + x) * 4;
      if (rgba[at] !== 0 || rgba[at + 1] !== 0 || rgba[at + 2] !== 0) return false;
    }
  }
  return true;
}

export function Sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// The reference digests of whole frames, by "zoom mode".
export function ReferenceDigests() {
  const digests = new Map();
  for (const line of readFileSync(path.join(kTestData, 'frame-digests.txt'), 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const [zoom, mode, sha256] = line.trim().split(/\s+/);
    digests.set(`${zoom} ${mode}`, sha256);
  }
  return digests;
}

// `bytes` with the positions `mode` does not draw set to 0, as a run in that
// mode draws a frame that a full run draws as `bytes`.
export function Sampled(bytes, mode) {
  const sampled = Buffer.from(bytes);
  for (let x = 0; x < kColumns; ++x) {
    for (let y = 0; y < kRows; ++y) if (!PositionUsed(x, y, mode)) sampled[x * kRows + y] = 0;
  }
  return sampled;
}

// Where two frames' bytes first differ, for messages.
export function FirstDifference(got, want) {
  for (let i = 0; i < want.length; ++i) {
    if (got[i] !== want[i]) {
      return `column ${Math.floor(i / kRows)}, row ${i % kRows}: ${got[i]} where ${want[i]} was expected`;
    }
  }
  return 'none';
}

// The functions of a WebAssembly module, from its code section and its name
// section: [{name, index, start, end}], by byte offsets into the file.
export function WasmFunctions(file) {
  const bytes = readFileSync(file);
  let at = 8;
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      if ((byte & 0x80) === 0) return value;
    }
  };
  const limits = () => {
    const flags = leb();
    leb();
    if (flags & 1) leb();
  };
  const name = () => {
    const length = leb();
    const text = bytes.subarray(at, at + length).toString('utf8');
    at += length;
    return text;
  };
  let imported = 0;
  const bodies = [];
  const names = new Map();
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    const end = at + size;
    if (id === 2) {  // imports: functions among them come first in the index space
      for (let count = leb(); count > 0; --count) {
        name();
        name();
        const kind = bytes[at++];
        if (kind === 0) {
          leb();
          ++imported;
        } else if (kind === 1) {
          at += 1;
          limits();
        } else if (kind === 2) {
          limits();
        } else if (kind === 3) {
          at += 2;
        } else {
          at += 1;
          leb();
        }
      }
    } else if (id === 10) {
      for (let count = leb(); count > 0; --count) {
        const length = leb();
        bodies.push({ start: at, end: at + length });
        at += length;
      }
    } else if (id === 0 && name() === 'name') {
      while (at < end) {
        const kind = bytes[at++];
        const length = leb();
        const next = at + length;
        if (kind === 1) {
          for (let count = leb(); count > 0; --count) {
            const index = leb();
            names.set(index, name());
          }
        }
        at = next;
      }
    }
    at = end;
  }
  return bodies.map((body, i) => ({
    ...body, index: imported + i, name: names.get(imported + i) || `#${imported + i}`,
  }));
}

// The name of the function of `functions` whose code holds `offset`.
export function FunctionAt(functions, offset) {
  const found = functions.find((f) => offset >= f.start && offset < f.end);
  return found ? found.name : 'none';
}

// The pixels of a PNG image (8-bit RGB or RGBA, not interlaced), as Chromium
// writes its screenshots: {width, height, rgba}.
export function DecodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const chunk = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      assert.equal(chunk[8], 8, 'PNG bit depth');
      assert.equal(chunk[12], 0, 'PNG interlace');
      channels = { 2: 3, 6: 4 }[chunk[9]];
      assert.ok(channels, `PNG colour type ${chunk[9]}`);
    } else if (type === 'IDAT') {
      data.push(chunk);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4, 0xff);
  for (let p = 0; p < width * height; ++p) rows.copy(rgba, p * 4, p * channels, p * channels + 3);
  return { width, height, rgba };
}

// Chromium, headless, with nothing of its own going to the network.
export async function LaunchBrowser() {
  return LaunchChromium();
}

// Serves the installed page; the server's address.
export async function ServeSite({ isolationHeaders = true } = {}) {
  const server = await Serve(kSite, { isolationHeaders });
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A browser and the site, started before the file's tests and ended after
// them. Returns OpenPage on that site: (options) => the opened page.
export function PageOnOwnSite() {
  let browser;
  let site;
  before(async () => {
    browser = await LaunchBrowser();
    site = await ServeSite();
  });
  after(async () => {
    await browser?.close();
    site?.server.close();
  });
  return (options) => OpenPage(browser, site.url, options);
}

// Opens the page in a context of its own. `problems` collects what the
// browser's console reports as errors or warnings, uncaught exceptions and
// failed requests; `navigations` counts the page's loads. The window's
// frame records whether it was ever shown (window.__windowShown). Where
// `realViewport` is given, the browser's own device-pixel ratio stays (a
// browser launched with --force-device-scale-factor) and the viewport takes
// that size in CSS pixels; `context` is further options of the context.
export async function OpenPage(browser, url,
  { viewport, deviceScaleFactor = 1, realViewport, initScript, context: options = {} } = {}) {
  const context = await browser.newContext(realViewport ? { ...options, viewport: null } : {
    ...options,
    viewport: viewport || { width: 1920, height: 1080 },
    deviceScaleFactor,
  });
  const page = await context.newPage();
  if (realViewport) {
    const session = await context.newCDPSession(page);
    await session.send('Emulation.setDeviceMetricsOverride',
      { ...realViewport, deviceScaleFactor: 0, mobile: false });
  }
  const problems = [];
  const navigations = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
  page.on('load', () => navigations.push(page.url()));
  // The program's input is the terminal's: no dialog ever asks for it.
  page.on('dialog', (dialog) => {
    problems.push(`dialog: ${dialog.type()} ${dialog.message()}`);
    dialog.dismiss();
  });
  await page.addInitScript(() => {
    window.__windowShown = false;
    document.addEventListener('DOMContentLoaded', () => {
      const frame = document.getElementById('graph-window');
      new MutationObserver(() => {
        if (!frame.hidden) window.__windowShown = true;
      }).observe(frame, { attributes: true });
    });
  });
  await page.addInitScript(KeepFramesAtReports);
  if (initScript) await page.addInitScript(initScript);
  await page.goto(url);
  return { context, page, problems, navigations };
}

export async function WaitForOutput(page, text, timeout = 60000) {
  await page.waitForFunction(
    (wanted) => window.tesmirov !== undefined && window.tesmirov.output.includes(wanted),
    text,
    { timeout, polling: 'raf' },
  );
}

// Waits until row `index` of the terminal's screen, its trailing blanks left
// out, matches `pattern` (a regular expression's source).
export async function WaitForRow(page, index, pattern, timeout = 30000) {
  await page.waitForFunction(
    ([at, source]) => {
      const row = document.querySelector('#console .xterm-rows')?.children[at];
      return row !== undefined && new RegExp(source).test(row.textContent.replace(/\s+$/, ''));
    },
    [index, pattern],
    { timeout, polling: 'raf' },
  );
}

export async function WaitForStatus(page, timeout = 60000) {
  await page.waitForFunction(() => window.tesmirov !== undefined && window.tesmirov.status !== null,
    null, { timeout, polling: 100 });
  return page.evaluate(() => window.tesmirov.status);
}

// Whether the keyboard is on the console's terminal.
export async function ConsoleHasFocus(page) {
  return page.evaluate(() => document.getElementById('console').contains(document.activeElement));
}

// Types a line into the terminal, which has the keyboard focus.
export async function TypeLine(page, text) {
  if (text !== '') await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export function ReportLines(output) {
  return (output.match(/narysowano w: /g) || []).length;
}

// A whole run's console, followed from the report line `closedAfter` on:
// each later line came a second's pause and the next frame's drawing (which
// the line itself reports) after the last, by the times (ms, on one clock)
// the lines were seen to arrive, `arrivals`. The margin is for the lateness of noticing a line on a busy
// machine; a pause left out would leave next to nothing. After the banner and
// the cleared screen the console holds the 100 report lines and nothing else.
export function AssertRunToItsEnd(output, closedAfter, arrivals) {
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
}

// In the page, for tests: keeps a copy of the canvas as it is at the moment
// each report line is written (the page has copied every column drawn before
// it then), so that a frame is read whole however late the test comes to it,
// even after the next frame has begun over it. It keeps the copy at the last
// report line, and those that CanvasAtReport has asked for; a new run (the
// console's record emptied) drops them. Run it before the program's first
// report line: as the page's first script or once it has loaded.
export function KeepFramesAtReports() {
  if (window.__frames !== undefined) return;
  const frames = (window.__frames = { kept: new Map(), wanted: new Set(), count: 0 });
  const Keep = (count) => {
    const canvas = document.getElementById('graph');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext('2d').drawImage(canvas, 0, 0);
    for (const kept of frames.kept.keys()) if (!frames.wanted.has(kept)) frames.kept.delete(kept);
    frames.kept.set(count, copy);
  };
  const Watch = (record) => {
    let output = record.output;
    Object.defineProperty(record, 'output', {
      configurable: true,
      enumerable: true,
      get: () => output,
      set: (text) => {
        output = text;
        const count = (text.match(/narysowano w: /g) || []).length;
        if (count < frames.count) frames.kept.clear();
        if (count > frames.count) Keep(count);
        frames.count = count;
      },
    });
  };
  if (window.tesmirov !== undefined) {
    Watch(window.tesmirov);
    return;
  }
  let record;
  Object.defineProperty(window, 'tesmirov', {
    configurable: true,
    enumerable: true,
    get: () => record,
    set: (value) => {
      record = value;
      Watch(value);
    },
  });
}

// In the page, for a wait on each animation frame: false until report line
// `wanted` has been written, then the canvas as KeepFramesAtReports kept it
// then, its first `columns` and `rows` (all of it where they are not given):
// {width, height, rgba (base64)}. Throws where that line came before the
// first call asked for it and a later line's copy has replaced it.
export function CanvasAtReport({ wanted, columns, rows }) {
  const frames = window.__frames;
  frames.wanted.add(wanted);
  const kept = frames.kept.get(wanted);
  if (kept === undefined) {
    if (frames.count > wanted) {
      throw new Error(`report line ${wanted} came, and ${frames.count} after it, before its frame was asked for`);
    }
    return false;
  }
  const width = Math.min(kept.width, columns ?? kept.width);
  const height = Math.min(kept.height, rows ?? kept.height);
  const image = kept.getContext('2d', { willReadFrequently: true }).getImageData(0, 0, width, height);
  let binary = '';
  for (let i = 0; i < image.data.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
  }
  return { width, height, rgba: btoa(binary) };
}

// Waits until `lines` report lines are on the console, then reads the canvas
// as it was when the last of them was written (KeepFramesAtReports, which
// OpenPage runs first in each page): {width, height, rgba}.
export async function CanvasAfterReport(page, lines, timeout = 120000) {
  const handle = await page.waitForFunction(CanvasAtReport, { wanted: lines },
    { timeout, polling: 'raf' });
  const { width, height, rgba } = await handle.jsonValue();
  await handle.dispose();
  return { width, height, rgba: Buffer.from(rgba, 'base64') };
}
