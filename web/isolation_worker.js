// The page's service worker. It keeps the page's files, so that after one
// visit the page loads and runs without the network, and it makes the page
// cross-origin isolated on hosts that cannot send headers of their own
// choice: it adds Cross-Origin-Opener-Policy: same-origin (the page shares its
// browsing context group with no other origin's) and
// Cross-Origin-Embedder-Policy: require-corp (it loads nothing from another
// origin that has not agreed to it) to every response of the page's own
// origin. Together they make the page cross-origin isolated, and only then
// does the browser give it shared memory.
//
// cmake --install writes the version and the file names in
// (web/page_version.cmake): one cache per version, so that a new build's
// worker keeps its own files and drops the last build's.
'use strict';

const kVersion = '@PAGE_VERSION@';
const kPageFiles = ['./', @PAGE_FILES@];
const kCachePrefix = 'tesmirov-';
const kCache = kCachePrefix + kVersion;

self.addEventListener('install', (event) => {
  // Fetched afresh (revalidated), not taken from the browser's HTTP cache as
  // it stands.
  const requests = kPageFiles.map((name) => new Request(name, { cache: 'no-cache' }));
  event.waitUntil(
    caches.open(kCache).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names
        .filter((name) => name.startsWith(kCachePrefix) && name !== kCache)
        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

function Isolated(response) {
  // An opaque response has no headers to add to, and is passed on as it is.
  if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, {
    status: response.status,
    statusText: response.statusText,
    headers,
  });
}

// The kept file, or else the network's answer.
function Kept(request) {
  return caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The browser's own check of its cache, which a service worker may not
  // answer for another mode.
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(Kept(request).then(Isolated));
});
