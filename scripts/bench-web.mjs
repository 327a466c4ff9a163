// One run of the page in headless Chromium at 1920x1080 for
// scripts/bench-web.sh: prints the time from the page's load to the prompt on
// its console ("prompt_ms N"), then answers 0 and prints the drawing times of
// frames FIRST to LAST as the page's console reports them ("frames S S ...").
// With --screenshot FILE it also saves the page as it is right after frame
// LAST's report line (a PNG of 1920x1080), as docs/web.png shows it.
// Usage: node scripts/bench-web.mjs FOLDER FIRST LAST [--screenshot FILE]
import { ChromiumPath, LaunchChromium } from './chromium.mjs';
import { Serve } from './serve-web.mjs';

const [folder, first, last] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const screenshot = process.argv[5] === '--screenshot' ? process.argv[6] : null;
if (!folder || !(first >= 1) || !(last >= first) || last > 100 ||
    (process.argv.length > 5 && !screenshot)) {
  console.error('Usage: node scripts/bench-web.mjs FOLDER FIRST LAST [--screenshot FILE]');
  process.exit(2);
}
try {
  ChromiumPath();
} catch (error) {
  console.error(error.message);
  process.exit(1);
}

const server = await Serve(folder);
const browser = await LaunchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  // Measured in the page, from the start of its navigation.
  const prompt = await page.waitForFunction(
    () => window.tesmirov?.output.endsWith(': ') && performance.now(), null, { polling: 'raf' });
  console.log(`prompt_ms ${Math.round(await prompt.jsonValue())}`);
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    (wanted) => (window.tesmirov.output.match(/narysowano w: /g) || []).length >= wanted, last,
    { timeout: 0, polling: screenshot ? 'raf' : 1000 });
  if (screenshot) await page.screenshot({ path: screenshot });
  const output = await page.evaluate(() => window.tesmirov.output);
  const seconds = [...output.matchAll(/narysowano w: ([0-9]+\.[0-9]{2})/g)].map((m) => m[1]);
  console.log(`frames ${seconds.slice(first - 1, last).join(' ')}`);
} finally {
  await browser.close();
  server.close();
}
