// Cross-origin isolation, without which the page has no shared memory for the
// program's thread. Where the host does not send the two headers itself, the
// page's own service worker (isolation_worker.js) adds them, and the page
// reloads once under it.
'use strict';

const TesmirovIsolation = (() => {
  // Set for the one reload, so that a service worker that does not help
  // cannot make the page reload again and again.
  const kReloadedKey = 'tesmirov-isolation-reload';

  function explain(text) {
    const ended = document.getElementById('ended');
    document.getElementById('ended-text').textContent = text;
    ended.hidden = false;
  }

  // Whether the page is isolated and the program can run. If it is not, sets
  // out to make it so (the page then reloads) or says why it cannot run.
  function ready() {
    if (window.crossOriginIsolated) {
      sessionStorage.removeItem(kReloadedKey);
      return true;
    }
    const why =
      'Tesmirov needs shared memory, which this browser gives a page only when it is ' +
      'cross-origin isolated: its host must send Cross-Origin-Opener-Policy: same-origin ' +
      'and Cross-Origin-Embedder-Policy: require-corp';
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
      explain(why + ', or serve it over HTTPS or from localhost, where its service worker can.');
      return false;
    }
    if (sessionStorage.getItem(kReloadedKey) !== null) {
      sessionStorage.removeItem(kReloadedKey);
      explain(why + '; its service worker could not add them here.');
      return false;
    }
    sessionStorage.setItem(kReloadedKey, '1');
    navigator.serviceWorker
      .register('isolation_worker.js')
      .then(() => navigator.serviceWorker.ready)
      .then(() => location.reload())
      .catch((error) => explain(why + '; its service worker failed: ' + error.message));
    return false;
  }

  return { ready };
})();
