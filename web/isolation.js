// Cross-origin isolation, without which the page has no shared memory for the
// program's own thread. Where the host does not send the two headers itself,
// the page's own service worker (isolation_worker.js) adds them, and the page
// reloads once under it. Where that cannot be done, the page goes on without
// shared memory, and the program runs on the page's own thread (page.js).
'use strict';

const TesmirovIsolation = (() => {
  // Set for the one reload, so that a service worker that does not help
  // cannot make the page reload again and again.
  const kReloadedKey = 'tesmirov-isolation-reload';

  // Whether the page goes on loading: true where it is isolated, or where its
  // service worker cannot make it so; false where the page sets out to reload
  // under it (once; where that fails, the page reloads without it).
  function ready() {
    if (window.crossOriginIsolated || !('serviceWorker' in navigator) || !window.isSecureContext) {
      sessionStorage.removeItem(kReloadedKey);
      return true;
    }
    if (sessionStorage.getItem(kReloadedKey) !== null) {
      sessionStorage.removeItem(kReloadedKey);
      return true;
    }
    sessionStorage.setItem(kReloadedKey, '1');
    const reload = () => location.reload();
    navigator.serviceWorker
      .register('isolation_worker.js')
      .then(() => navigator.serviceWorker.ready)
      .then(reload, reload);
    return false;
  }

  return { ready };
})();
