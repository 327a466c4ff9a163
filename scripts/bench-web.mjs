// One run of the page in a browser engine at 1920x1080 (headless Chromium by
// default; scripts/engines.mjs) for scripts/bench-web.sh: prints the build
// the page chose ("build NAME"), the time from the page's load to the prompt
// on its console ("prompt_ms N"), then answers 0 and prints the drawing times
// of frames FIRST to LAST as the page's console reports them ("frames S S
// ..."). --without-shared-memory opens the page without SharedArrayBuffer
// (in Chromium or Firefox; WebKitGTK has none), where it runs its
// single-thread build. With
// --screenshot FILE it also saves the page as it is right after frame LAST's
// report line (a PNG of 1920x1080), as docs/web.png shows it.
// Usage: node scripts/bench-web.mjs FOLDER FIRST LAST [--engine chromium|firefox|webkit]
//        [--without-shared-memory] [--screenshot FILE]
import { StartEngine } from './engines.mjs';
import { Serve } from './serve-web.mjs';

const kUsage = 'Usage: node scripts/bench-web.mjs FOLDER FIRST LAST ' +
  '[--engine chromium|firefox|webkit] [--without-shared-memory] [--screenshot FILE]';
const [folder, first, last] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
let engineName = 'chromium';
let withoutSharedMemory = false;
let screenshot = null;
let unknown = false;
for (let i = 5; i < process.argv.length; ++i) {
  const option = process.argv[i];
  if (option === '--engine' && i + 1 < process.argv.length) engineName = process.argv[++i];
  else if (option === '--screenshot' && i + 1 < process.argv.length) screenshot = process.argv[++i];
  else if (option === '--without-shared-memory') withoutSharedMemory = true;
  else unknown = true;
}
if (unknown || !folder || !(first >= 1) || !(last >= first) || last > 100 ||
    !['chromium', 'firefox', 'webkit'].includes(engineName)) {
  console.error(kUsage);
  process.exit(2);
}

const server = await Serve(folder);
let engine;
try {
  engine = await StartEngine(engineName, { withoutSharedMemory });
  const tab = await engine.open(`http://127.0.0.1:${server.address().port}/`);
  // Measured in the page, from the start of its navigation.
  const prompt = await tab.waitFor(
    () => window.tesmirov?.output.endsWith(': ') && performance.now(), null, 60000);
  console.log(`build ${await tab.evaluate(() => window.tesmirov.build)}`);
  console.log(`prompt_ms ${Math.round(prompt)}`);
  await tab.typeLine('0');
  await tab.waitFor(
    (wanted) => (window.tesmirov.output.match(/narysowano w: /g) || []).length >= wanted, last,
    600000);
  if (screenshot) await tab.screenshot(screenshot);
  const output = await tab.evaluate(() => window.tesmirov.output);
  const seconds = [...output.matchAll(/narysowano w: ([0-9]+\.[0-9]{2})/g)].map((m) => m[1]);
  console.log(`frames ${seconds.slice(first - 1, last).join(' ')}`);
  await tab.close();
} finally {
  await engine?.close();
  server.close();
}
