// The run on the page: starts the program with the console and the graphics
// window as its platform, and says when it has ended and with which status.
// The program comes in two builds, and the page chooses one as it loads:
// tesmirov.js, whose main() runs on a worker, the program's one thread, where
// the page has shared memory (cross-origin isolated, and SharedArrayBuffer);
// elsewhere tesmirov-single-thread.js, whose main() runs on the page's own
// thread and hands it back to the browser at each of its waits. Both need
// WebAssembly's vector instructions.
//
// For scripts and tests, window.tesmirov.output holds every byte the program
// wrote to its console, as a string, window.tesmirov.status is null until the
// program ends, then its exit status, and window.tesmirov.build names the
// build the page chose ('threads' or 'single-thread'), null where none can run.
'use strict';

(() => {
  const record = (window.tesmirov = { output: '', status: null, build: null });
  if (!TesmirovIsolation.ready()) return;

  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const runAgain = document.getElementById('run-again');

  // A module of one function that makes a vector (i32.const 0; i8x16.splat):
  // valid only where the engine has WebAssembly's vector instructions.
  const kVectorModule = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,  // type: () -> v128
    0x03, 0x02, 0x01, 0x00,  // one function of that type
    0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b,  // its code
  ]);

  // The build this browser runs, with the line that says so; or why none can.
  function ChooseBuild() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.validate !== 'function') {
      return { why: 'Tesmirov cannot run in this browser: it needs WebAssembly, which this ' +
                    'browser does not have or has turned off.' };
    }
    if (!WebAssembly.validate(kVectorModule)) {
      return { why: "Tesmirov cannot run in this browser: it needs WebAssembly's vector " +
                    'instructions (SIMD), which this browser does not have.' };
    }
    if (window.crossOriginIsolated && typeof SharedArrayBuffer === 'function') {
      return { name: 'threads', script: 'tesmirov.js',
               note: 'Tesmirov runs on a thread of its own, beside the page.' };
    }
    const missing = window.crossOriginIsolated
      ? 'this browser gives the page no shared memory'
      : 'the page has no shared memory here, not being cross-origin isolated';
    return { name: 'single-thread', script: 'tesmirov-single-thread.js',
             note: "Tesmirov runs on the page's own thread: " + missing + '.' };
  }

  const build = ChooseBuild();
  if (!build.script) {
    endedText.textContent = build.why;
    ended.hidden = false;
    return;
  }
  record.build = build.name;
  document.getElementById('build').textContent = build.note;

  // The program's waits for the page (platform/os/page_wait.h): the page sets
  // a word of the program's memory and wakes it. On a worker the program
  // sleeps in Atomics.wait; on the page's thread it has asked to be resumed
  // (awaitSignal), which is done once the task that set the word is over.
  let sleepers = [];
  function signal(heap32, index, value) {
    Atomics.store(heap32, index, value);
    Atomics.notify(heap32, index);
    const woken = sleepers.filter((s) => s.heap32 === heap32 && s.index === index);
    sleepers = sleepers.filter((s) => !woken.includes(s));
    for (const { resume } of woken) queueMicrotask(resume);
  }
  function awaitSignal(heap32, index, resume) {
    sleepers.push({ heap32, index, resume });
  }

  // The console's rows at the prompt and after the run, and while the window
  // is open: then it leaves the window room for the whole raster on a
  // laptop's screen (1536x730 CSS pixels at a ratio of 1.25) and still shows
  // the last report line.
  const kConsoleRows = 12;
  const kConsoleRowsUnderWindow = 3;

  const consoleElement = document.getElementById('console');
  const cue = document.getElementById('console-cue');
  const enterButton = document.getElementById('console-enter');

  let terminal = null;
  const graph = TesmirovGraphWindow.create(document.getElementById('graph-window'), {
    beforeOpen: () => terminal.setRows(kConsoleRowsUnderWindow),
    afterHide: () => terminal.setRows(kConsoleRows),
    signal,
  });
  terminal = TesmirovConsole.create(consoleElement, {
    record,
    rows: kConsoleRows,
    beforeWrite: graph.present,
    onEnterAfterRun: () => {
      if (!runAgain.hidden) runAgain.click();
    },
    signal,
  });

  // An abort (a trap in the program, or memory it could not have) ends the
  // run as SIGABRT ends a process, as a shell reports it.
  const kAbortStatus = 134;

  const running = () => record.status === null;

  // While the program runs the keyboard stays with the console: a press
  // anywhere else on the page moves no focus, and a click (or a tap) gives
  // the terminal the focus back. Buttons still take their clicks.
  document.addEventListener('mousedown', (event) => {
    if (running() && !consoleElement.contains(event.target)) event.preventDefault();
  });
  document.addEventListener('click', () => {
    if (running()) terminal.focus();
  });

  // While the program waits for a line, a cue where the keyboard is not on
  // the console; on a touch screen, where a keyboard opens only for a tap, it
  // stays until the console has been tapped, and an Enter key of the page's
  // own ends the line (a numeric keyboard may have none).
  const touchScreen = window.matchMedia('(pointer: coarse)').matches;
  let tapped = false;
  let waitingForLine = false;
  function showCue() {
    const focused = terminal.hasFocus();
    cue.hidden = !waitingForLine || (focused && (!touchScreen || tapped));
    enterButton.hidden = !waitingForLine || !touchScreen;
  }
  terminal.onWaiting((waiting) => {
    waitingForLine = waiting;
    showCue();
  });
  document.addEventListener('focusin', showCue);
  document.addEventListener('focusout', (event) => {
    if (consoleElement.contains(event.target) && !consoleElement.contains(event.relatedTarget)) {
      tapped = false;
    }
    showCue();
  });
  document.addEventListener('click', (event) => {
    if (consoleElement.contains(event.target) || cue.contains(event.target)) tapped = true;
    showCue();
  });
  enterButton.addEventListener('click', () => terminal.enter());

  function finish(status, why) {
    if (record.status !== null) return;
    graph.close();
    terminal.stop();
    record.status = status;
    endedText.textContent =
      'Tesmirov has ended' + (why ? ' (' + why + ')' : '') + ', with exit status ' + status + '.';
    runAgain.hidden = false;
    ended.hidden = false;
    // By keyboard alone: Enter starts the next run.
    runAgain.focus();
  }

  function run() {
    record.output = '';
    record.status = null;
    ended.hidden = true;
    runAgain.hidden = true;
    sleepers = [];
    terminal.start();
    createTesmirov({
      // What the page does for the program. The program calls each function
      // on the page's thread (MAIN_THREAD_EM_ASM in platform/os/*_web.cpp and
      // platform/window/web/web_window.cpp; the single-thread build runs
      // there itself); each returns at once, and where the program waits for
      // an answer, the page gives it in the program's memory and wakes it
      // (signal, above). The program passes the address of every field the page reads or
      // writes, and the values of the states it waits on, so that the page
      // knows no layout or number of the program's own.
      //
      // write(fd, bytes): shows `bytes` (a copy) on the terminal.
      // readLine({heapU8, heap32, state, length, bytes, capacity, ready}):
      //   the program waits for its next line of input; once one is typed the
      //   page puts its bytes, line end included, at `bytes` (at most
      //   `capacity`), their number at `length` (0 at the end of the input),
      //   then `ready` at `state`. The terminal's line editor holds no more
      //   than capacity - 1 bytes before the line end.
      // openWindow(title, {heap32, state, width, height, opened, cannotDraw}):
      //   opens the window, maximized, and once it is painted puts the size of
      //   its drawing area in device pixels at `width` and `height`, then
      //   `opened` at `state`; or puts `cannotDraw` there (no 2D canvas).
      // showSurface({heapU8, pixels, dirty, shown, width, height, palette}):
      //   shows the surface: `pixels` (row by row, one palette index each),
      //   `dirty` (a mark per column, set by the program and taken back by
      //   the page before it reads the column), `shown` (a bool the page
      //   clears when the user closes the window), `palette` (256 red, green
      //   and blue triples).
      // closeWindow(): the page stops reading the surface and hides the
      //   window before it returns.
      // awaitSignal(heap32, index, resume): in the single-thread build
      //   (platform/os/page_wait_single_thread.js), calls `resume` once the
      //   word at `index` has been signalled.
      page: {
        write: (fd, bytes) => terminal.write(bytes),
        readLine: (request) => {
          // The prompt is there: the page's files can be kept now.
          TesmirovIsolation.keepFiles();
          terminal.readLine(request);
        },
        openWindow: graph.open,
        showSurface: graph.show,
        closeWindow: graph.close,
        awaitSignal,
      },
      print: terminal.writeLine,
      printErr: terminal.writeLine,
      // The C library's own standard input is never read: the program reads
      // the terminal's lines (readLine). Were it read, it would end at once
      // instead of asking the browser for a line in a dialog.
      stdin: () => null,
      onExit: (status) => finish(status),
      onAbort: (what) => finish(kAbortStatus, String(what)),
    }).catch((error) => finish(kAbortStatus, String(error)));
  }

  runAgain.addEventListener('click', () => {
    terminal.writeLine('');
    run();
  });
  const script = document.createElement('script');
  script.src = build.script;
  script.addEventListener('load', run);
  script.addEventListener('error', () => {
    endedText.textContent = 'Tesmirov could not be loaded (' + build.script + ').';
    ended.hidden = false;
  });
  document.body.append(script);
})();
