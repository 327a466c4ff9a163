// Chromium as the page's tests and scripts/bench-web.mjs drive it: headless,
// through playwright-core from the page's own package
// (web/package-lock.json), with nothing of its own going to the network.
import { accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTop = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const { chromium } = createRequire(path.join(kTop, 'web/package.json'))('playwright-core');

// Chromium's switches that keep it to the page.
export const kQuietArgs = [
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-default-apps',
  '--no-first-run',
];

// The chromium that TESMIROV_CHROMIUM names, or else the first on PATH.
export function ChromiumPath() {
  if (process.env.TESMIROV_CHROMIUM) return process.env.TESMIROV_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(folder || '.', 'chromium');
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {
      // not in this folder
    }
  }
  throw new Error('No chromium on PATH (scripts/install-deps.sh web-test installs it)');
}

// Chromium, headless; `args` are further switches.
export async function LaunchChromium({ args = [] } = {}) {
  return chromium.launch({ executablePath: ChromiumPath(), args: [...kQuietArgs, ...args] });
}
