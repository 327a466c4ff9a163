// The page as an app: installable (its manifest, its icons, its service
// worker, as Chromium judges them), loading and running without the network
// after one visit, its worker's files versioned by build, and the server's
// validators.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium, ChromiumPath, kQuietArgs } from '../../scripts/chromium.mjs';
import {
  CanvasAfterReport, FrameBytes, KeepFramesAtReports, kBannerAndPrompt, ReferenceDigests, ServeSite, Sha256, TypeLine,
  WaitForOutput,
} from './support.mjs';

const kTop = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// Chromium with a profile of its own (an incognito context, as every
// newContext is, is never installable); what the page reports as errors or
// warnings, and its failed requests, go to `problems`.
async function PersistentPage(url, problems) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'tesmirov-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: ChromiumPath(),
    args: kQuietArgs,
    headless: true,
    viewport: { width: 1920, height: 1080 },
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed request: ${request.url()}`));
  await page.addInitScript(KeepFramesAtReports);
  await page.goto(url);
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, page, close };
}

test('installable, and after one visit it loads and runs without the network', async () => {
  const site = await ServeSite();
  const problems = [];
  const { context, page, close } = await PersistentPage(site.url, problems);
  try {
    await WaitForOutput(page, kBannerAndPrompt);
    // The worker controls the page once it is active, and it is active once
    // it has kept every file.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

    const session = await context.newCDPSession(page);
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest parses');
    assert.equal(JSON.parse(manifest.data).name, 'Tesmirov');
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'Chromium finds the page installable');

    // No network: the server is gone, its port refuses.
    site.server.closeAllConnections();
    await new Promise((resolve) => site.server.close(resolve));
    await assert.rejects(fetch(site.url), 'the server is down');
    await page.reload();
    await WaitForOutput(page, kBannerAndPrompt);
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    await TypeLine(page, '0');
    const canvas = await CanvasAfterReport(page, 1);
    assert.equal(Sha256(FrameBytes(canvas.rgba, canvas.width, canvas.height, 0)),
      ReferenceDigests().get('1 0'), 'frame 1, full sampling, drawn offline');
    assert.deepEqual(problems, [], 'the browser reported no error');
  } finally {
    await close();
    site.server.close();
  }
});

test("the worker's version follows the files it keeps", () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'tesmirov-page-'));
  const template = path.join(kTop, 'web/isolation_worker.js');
  const Install = () => {
    execFileSync(process.env.TESMIROV_CMAKE || 'cmake', [
      `-DCMAKE_INSTALL_PREFIX=${folder}`, '-Dpage_names=a.js;b.wasm',
      `-Dworker_template=${template}`, '-P', path.join(kTop, 'web/page_version.cmake'),
    ], { stdio: 'pipe' });
    const worker = readFileSync(path.join(folder, 'isolation_worker.js'), 'utf8');
    return {
      version: /const kVersion = '([0-9a-f]{16})';/.exec(worker)?.[1],
      files: /const kPageFiles = \[(.*)\];/.exec(worker)?.[1],
    };
  };
  try {
    writeFileSync(path.join(folder, 'a.js'), 'one');
    writeFileSync(path.join(folder, 'b.wasm'), 'two');
    const first = Install();
    assert.ok(first.version, 'a version');
    assert.equal(first.files, "'./', 'a.js', 'b.wasm'");
    assert.equal(Install().version, first.version, 'the same files, the same version');
    writeFileSync(path.join(folder, 'b.wasm'), 'three');
    assert.notEqual(Install().version, first.version, 'a file changed, a new version');
    rmSync(path.join(folder, 'a.js'));
    assert.throws(Install, 'a file to keep that is not installed stops the install');
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('the server sends validators and answers an unchanged file with 304', async (t) => {
  const site = await ServeSite();
  try {
    const first = await fetch(new URL('tesmirov.wasm', site.url));
    assert.equal(first.status, 200);
    await first.arrayBuffer();
    const tag = first.headers.get('etag');
    const modified = first.headers.get('last-modified');
    assert.ok(tag && modified, 'ETag and Last-Modified');
    const kCases = [
      { headers: { 'If-None-Match': tag }, status: 304 },
      { headers: { 'If-None-Match': `"other", ${tag}` }, status: 304 },
      { headers: { 'If-None-Match': '"other"' }, status: 200 },
      { headers: { 'If-Modified-Since': modified }, status: 304 },
      { headers: { 'If-Modified-Since': new Date(Date.parse(modified) - 1000).toUTCString() },
        status: 200 },
      // If-None-Match decides where both are sent.
      { headers: { 'If-None-Match': '"other"', 'If-Modified-Since': modified }, status: 200 },
    ];
    for (const c of kCases) {
      await t.test(JSON.stringify(c.headers), async () => {
        const response = await fetch(new URL('tesmirov.wasm', site.url), { headers: c.headers });
        const body = Buffer.from(await response.arrayBuffer());
        assert.equal(response.status, c.status);
        assert.equal(body.length > 0, c.status === 200, 'a body only with 200');
        assert.equal(response.headers.get('etag'), tag);
      });
    }
  } finally {
    site.server.close();
  }
});
