// Cross-origin isolation, without which the page has no shared memory for the
// program's own thread. Where the host does not send the two headers itself,
// the page's own service worker (isolation_worker.js) adds them, and the page
// reloads once under it. Where that cannot be done, the page goes on without
// shared memory, and the program runs on the page's own thread (page.js).
// Wherever it can, the page registers the worker, which also keeps its files
// for a load without the network; where the page is isolated already, only
// once the first prompt is shown.
'use strict';

const TesmirovIsolation = (() => {
  // Set for the one reload, so that a service worker that does not help
  // cannot make the page reload again and again.
  const kReloadedKey = 'tesmirov-isolation-reload';

  const kWorker = 'isolation_worker.js';
  // Whether the worker is still to be registered by keepFiles.
  let keepLater = false;

  // Whether the page goes on loading: true where it is isolated, or where its
  // service worker cannot make it so; false where the page sets out to reload
  // under it (once; where that fails, the page reloads without it).
  function ready() {
    const workerPossible = 'serviceWorker' in navigator && window.isSecureContext;
    if (window.crossOriginIsolated || !workerPossible) {
      sessionStorage.removeItem(kReloadedKey);
      // Isolated by the host's headers: the worker only keeps the files, and
      // is registered later (keepFiles).
      keepLater = workerPossible;
      return true;
    }
    if (sessionStorage.getItem(kReloadedKey) !== null) {
      sessionStorage.removeItem(kReloadedKey);
      return true;
    }
    sessionStorage.setItem(kReloadedKey, '1');
    const reload = () => location.reload();
    navigator.serviceWorker
      .register(kWorker)
      .then(() => navigator.serviceWorker.ready)
      .then(reload, reload);
    return false;
  }

  // Where the host isolates the page itself, registers the worker once the
  // page is idle, so that its install, which fetches both builds' files, does
  // not slow the way to the first prompt. Called once the prompt is there;
  // later calls do nothing.
  function keepFiles() {
    if (!keepLater) return;
    keepLater = false;
    const register = () => {
      navigator.serviceWorker.register(kWorker).catch((error) => {
        console.warn('Tesmirov will not load without the network here: ' + error.message);
      });
    };
    // After the prompt's frame is painted, when the page next has nothing to
    // do (WebKit has no idle callbacks: the next task after that frame).
    requestAnimationFrame(() => {
      if (typeof requestIdleCallback === 'function') requestIdleCallback(register, { timeout: 1000 });
      else setTimeout(register, 0);
    });
  }

  return { ready, keepFiles };
})();
