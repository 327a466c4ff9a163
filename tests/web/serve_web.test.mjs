// The page's static server as its own process, the way scripts/web.sh runs
// it: over a folder that holds a file it cannot read, a FIFO, and symbolic
// links to files inside and outside it. It answers each as it should and stays up.
// Run as root, the server runs as nobody, so that a file of mode 000 is one
// it cannot read.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync,
} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const kScript = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/serve-web.mjs');
const kNobody = 65534;

let top;
let server;
let base;

// Starts the server on `folder` and resolves to its address once it says it
// listens.
function StartServer(folder) {
  const script = path.join(top, 'serve-web.mjs');
  copyFileSync(kScript, script);
  const asRoot = process.getuid() === 0;
  const command = asRoot ? 'setpriv' : process.execPath;
  const args = [
    ...(asRoot ? [`--reuid=${kNobody}`, `--regid=${kNobody}`, '--clear-groups', process.execPath] : []),
    script, folder,
  ];
  server = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  server.stderr.on('data', (chunk) => { said += chunk; });
  return new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const address = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(String(chunk));
      if (address) resolve(address[1]);
    });
    server.on('exit', (code, signal) => reject(new Error(`server ended (${code ?? signal}): ${said}`)));
  });
}

before(async () => {
  top = mkdtempSync(path.join(os.tmpdir(), 'serve-web-test.'));
  chmodSync(top, 0o755);
  const site = path.join(top, 'site');
  const outside = path.join(top, 'outside');
  for (const folder of [site, outside, path.join(site, 'sub')]) mkdirSync(folder, { mode: 0o755 });
  writeFileSync(path.join(site, 'index.html'), 'the page\n', { mode: 0o644 });
  writeFileSync(path.join(site, 'sub', 'inner.js'), 'inner\n', { mode: 0o644 });
  writeFileSync(path.join(site, 'secret.html'), 'unreadable\n', { mode: 0o644 });
  chmodSync(path.join(site, 'secret.html'), 0o000);
  writeFileSync(path.join(outside, 'private.txt'), 'outside the folder\n', { mode: 0o644 });
  symlinkSync(path.join(outside, 'private.txt'), path.join(site, 'link-out.txt'));
  symlinkSync(outside, path.join(site, 'folder-out'));
  symlinkSync('../../outside/private.txt', path.join(site, 'sub', 'relative-out.txt'));
  symlinkSync('sub/inner.js', path.join(site, 'link-in.js'));
  execFileSync('mkfifo', ['-m', '0644', path.join(site, 'pipe.html')]);
  base = await StartServer(site);
});

after(() => {
  server?.kill();
  if (top) rmSync(top, { recursive: true, force: true });
});

test('each path answered as it should be, the server up after each', async () => {
  const kCases = [
    { path: '/', status: 200, body: 'the page\n' },
    { path: '/secret.html', status: 403 },
    { path: '/secret.html', method: 'HEAD', status: 403 },
    { path: '/link-in.js', status: 200, body: 'inner\n' },
    { path: '/link-out.txt', status: 404 },
    { path: '/folder-out/private.txt', status: 404 },
    { path: '/sub/relative-out.txt', status: 404 },
    { path: '/%2e%2e/outside/private.txt', status: 404 },
    { path: '/missing.html', status: 404 },
    { path: '/sub', status: 404 },
    { path: '/pipe.html', status: 404 },
  ];
  for (const c of kCases) {
    const response = await fetch(new URL(c.path, base), { method: c.method ?? 'GET' });
    const body = await response.text();
    assert.equal(response.status, c.status, `${c.method ?? 'GET'} ${c.path}`);
    if (c.body !== undefined) assert.equal(body, c.body, c.path);
    assert.doesNotMatch(body, /outside the folder|unreadable/, c.path);
    const still = await fetch(base);
    assert.equal(still.status, 200, `the server is up after ${c.path}`);
    await still.text();
  }
});

test('a file unchanged since its validators is confirmed, not sent again', async () => {
  const first = await fetch(base);
  await first.text();
  const tag = first.headers.get('etag');
  const modified = first.headers.get('last-modified');
  assert.match(tag ?? '', /^"[0-9a-f]+-[0-9a-f]+"$/);
  const kCases = [
    { headers: { 'If-None-Match': tag }, status: 304 },
    { headers: { 'If-None-Match': '"other"' }, status: 200 },
    { headers: { 'If-Modified-Since': modified }, status: 304 },
  ];
  for (const c of kCases) {
    const response = await fetch(base, { headers: c.headers });
    await response.text();
    assert.equal(response.status, c.status, JSON.stringify(c.headers));
  }
});
