// The page's service worker, for hosts that cannot send headers of their own
// choice: it adds Cross-Origin-Opener-Policy: same-origin (the page shares its
// browsing context group with no other origin's) and
// Cross-Origin-Embedder-Policy: require-corp (it loads nothing from another
// origin that has not agreed to it) to every response of the page's own
// origin. Together they make the page cross-origin isolated, and only then
// does the browser give it shared memory.
'use strict';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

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

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The browser's own check of its cache, which a service worker may not
  // answer for another mode.
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(fetch(request).then(Isolated));
});
