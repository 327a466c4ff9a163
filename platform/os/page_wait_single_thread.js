// The page's side of the program's waits in the single-thread build
// (page_wait_single_thread.cpp), a library of Emscripten's linker. The program
// sleeps (Asyncify.handleSleep) and the browser serves the page until it is
// woken, as any other of the page's callbacks, so that an exit on the way ends
// the run as it should.
'use strict';

mergeInto(LibraryManager.library, {
  $PageTurns__deps: ['$callUserCallback'],
  $PageTurns: {
    // A message to itself comes back after the browser has run what was queued
    // before it, with no timer's delay (nested timers wait 4 ms at least).
    channel: null,
    resume: null,
    wake: function() {
      const resume = PageTurns.resume;
      PageTurns.resume = null;
      callUserCallback(resume);
    },
  },

  tesmirov_await_page__deps: ['$PageTurns'],
  tesmirov_await_page: function(state) {
    Asyncify.handleSleep((wakeUp) => {
      // Already signalled: no sleep at all.
      if (Atomics.load(HEAP32, state >> 2) !== 0) wakeUp();
      else Module['page'].awaitSignal(HEAP32, state >> 2, () => callUserCallback(wakeUp));
    });
  },

  tesmirov_yield_to_page__deps: ['$PageTurns'],
  tesmirov_yield_to_page: function() {
    Asyncify.handleSleep((wakeUp) => {
      if (PageTurns.channel === null) {
        PageTurns.channel = new MessageChannel();
        PageTurns.channel.port1.onmessage = PageTurns.wake;
      }
      PageTurns.resume = wakeUp;
      PageTurns.channel.port2.postMessage(null);
    });
  },
});
