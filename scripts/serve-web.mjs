// A static server of the page's folder on 127.0.0.1, for scripts/web.sh and
// the browser tests. It sends Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp with every response, as the
// page needs, unless told not to (to try the page's own service worker, as
// on a host that cannot send them). It serves the folder's files and nothing
// else: a path that leaves the folder, or names no file, is not found.
//
// Usage: node scripts/serve-web.mjs FOLDER [--port N] [--no-isolation-headers]
// (port 0, the default, takes a free one; the address served is printed).
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The file that a request's path names inside `root`, or null.
function FileOf(root, requestPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  if (decoded.endsWith('/')) decoded += 'index.html';
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  if (!file.startsWith(root + path.sep)) return null;
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

// Serves `folder` on 127.0.0.1:`port`; resolves to the server once it listens.
export function Serve(folder, { port = 0, isolationHeaders = true } = {}) {
  const root = path.resolve(folder);
  const server = createServer((request, response) => {
    if (isolationHeaders) {
      response.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
      response.setHeader('Cross-Origin-Embedder-Policy', 'require-corp');
    }
    response.setHeader('Cache-Control', 'no-cache');
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const file = FileOf(root, new URL(request.url, 'http://127.0.0.1').pathname);
    if (file === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
      return;
    }
    // Validators, so that a browser's copy is confirmed (304) instead of sent
    // again: the file's size and time of change.
    const stat = statSync(file);
    const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
    response.setHeader('ETag', tag);
    response.setHeader('Last-Modified', modified.toUTCString());
    const since = Date.parse(request.headers['if-modified-since'] ?? '');
    const unchanged = request.headers['if-none-match'] !== undefined
      ? request.headers['if-none-match'].split(/\s*,\s*/).some((t) => t === tag || t === 'W/' + tag || t === '*')
      : since >= modified.getTime();
    if (unchanged) {
      response.writeHead(304).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Content-Length': stat.size,
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const folder = args.find((arg, i) => !arg.startsWith('--') && args[i - 1] !== '--port');
  const portAt = args.indexOf('--port');
  const port = portAt >= 0 ? Number(args[portAt + 1]) : 0;
  if (folder === undefined || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('Usage: node scripts/serve-web.mjs FOLDER [--port N] [--no-isolation-headers]');
    process.exit(2);
  }
  const server = await Serve(folder, {
    port,
    isolationHeaders: !args.includes('--no-isolation-headers'),
  });
  console.log(`Serving ${path.resolve(folder)} at http://127.0.0.1:${server.address().port}/`);
}
