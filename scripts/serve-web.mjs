// A static server of the page's folder on 127.0.0.1, for scripts/web.sh and
// the browser tests. It sends Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp with every response, as the
// page needs, unless told not to (to try the page's own service worker, as
// on a host that cannot send them). It serves the folder's files and nothing
// else: a path that leaves the folder, through a symbolic link or otherwise,
// or names no file, is not found; a file it cannot read is forbidden, and the
// server goes on.
//
// Usage: node scripts/serve-web.mjs FOLDER [--port N] [--no-isolation-headers]
// (port 0, the default, takes a free one; the address served is printed).
import {
  closeSync, constants, createReadStream, fstatSync, openSync, readlinkSync, realpathSync,
} from 'node:fs';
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

// The path that a request's path names inside `root`, or null.
function PathOf(root, requestPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  if (decoded.endsWith('/')) decoded += 'index.html';
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  return file.startsWith(root + path.sep) ? file : null;
}

// Where the open descriptor `fd` really leads: what is read is checked, not a
// name that a symbolic link could send elsewhere after the check.
function OpenedPath(fd, file) {
  try {
    return readlinkSync(`/proc/self/fd/${fd}`);
  } catch {
    return realpathSync(file);
  }
}

// The file a request names, opened: { fd, info, file }, or { status } when it
// is not served (404: outside the folder, or no file; 403: it cannot be read).
// Opened without waiting, so that a FIFO cannot hold the server.
function OpenFile(root, requestPath) {
  const file = PathOf(root, requestPath);
  if (file === null) return { status: 404 };
  let fd;
  try {
    fd = openSync(file, constants.O_RDONLY | constants.O_NONBLOCK);
  } catch (error) {
    return { status: error.code === 'EACCES' || error.code === 'EPERM' ? 403 : 404 };
  }
  try {
    const info = fstatSync(fd);
    if (info.isFile() && OpenedPath(fd, file).startsWith(root + path.sep)) {
      return { fd, info, file };
    }
  } catch {
    // Neither the file nor where it leads can be told: not served.
  }
  closeSync(fd);
  return { status: 404 };
}

const kStatusTexts = { 403: 'Forbidden\n', 404: 'Not found\n' };

// Serves `folder` on 127.0.0.1:`port`; resolves to the server once it listens.
export function Serve(folder, { port = 0, isolationHeaders = true } = {}) {
  // The folder's own path, its links followed, as the files' are.
  const root = realpathSync(path.resolve(folder));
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
    const opened = OpenFile(root, new URL(request.url, 'http://127.0.0.1').pathname);
    if (opened.fd === undefined) {
      response.writeHead(opened.status, { 'Content-Type': 'text/plain' });
      response.end(kStatusTexts[opened.status]);
      return;
    }
    // Validators, so that a browser's copy is confirmed (304) instead of sent
    // again: the file's size and time of change, of the file opened.
    const stat = opened.info;
    const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
    response.setHeader('ETag', tag);
    response.setHeader('Last-Modified', modified.toUTCString());
    const since = Date.parse(request.headers['if-modified-since'] ?? '');
    const unchanged = request.headers['if-none-match'] !== undefined
      ? request.headers['if-none-match'].split(/\s*,\s*/).some((t) => t === tag || t === 'W/' + tag || t === '*')
      : since >= modified.getTime();
    if (unchanged) {
      closeSync(opened.fd);
      response.writeHead(304).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(opened.file)] || 'application/octet-stream',
      'Content-Length': stat.size,
    });
    if (request.method === 'HEAD') {
      closeSync(opened.fd);
      response.end();
      return;
    }
    // A read that fails after the headers went out can only cut the response
    // short; the server goes on.
    const stream = createReadStream(null, { fd: opened.fd });
    stream.on('error', () => response.destroy());
    stream.pipe(response);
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
