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

  const graph = TesmirovGraphWindow.create(document.getElementById('graph-window'), signal);
  const terminal = TesmirovConsole.create(document.getElementById('console'), record, graph.present,
                                          signal);

  // An abort (a trap in the program, or memory it could not have) ends the
  // run as SIGABRT ends a process, as a shell reports it.
  const kAbortStatus = 134;

  function finish(status, why) {
    if (record.status !== null) return;
    graph.close();
    terminal.stop();
    record.status = status;
    endedText.textContent =
      'Tesmirov has ended' + (why ? ' (' + why + ')' : '') + ', with exit status ' + status + '.';
    runAgain.hidden = false;
    ended.hidden = false;
  }

  function run() {
    record.output = '';
    record.status = null;
    ended.hidden = true;
    runAgain.hidden = true;
    sleepers = [];
    terminal.start();
    createTesmirov({
      page: {
        write: (fd, bytes) => terminal.write(bytes),
        readLine: terminal.readLine,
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
