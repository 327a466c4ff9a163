// The run on the page: starts the program (tesmirov.js, whose main() runs on
// a worker, the program's one thread) with the console and the graphics window
// as its platform, and says when it has ended and with which status.
//
// For scripts and tests, window.tesmirov.output holds every byte the program
// wrote to its console, as a string, and window.tesmirov.status is null until
// the program ends, then its exit status.
'use strict';

(() => {
  const record = (window.tesmirov = { output: '', status: null });
  if (!TesmirovIsolation.ready()) return;

  const graph = TesmirovGraphWindow.create(document.getElementById('graph-window'));
  const terminal = TesmirovConsole.create(document.getElementById('console'), record, graph.present);
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const runAgain = document.getElementById('run-again');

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
    terminal.start();
    createTesmirov({
      // What the page does for the program. The program's thread calls each
      // function on the page's thread (MAIN_THREAD_EM_ASM in
      // platform/os/*_web.cpp and platform/window/web/web_window.cpp); each
      // returns at once, and where the program waits for an answer, the page
      // gives it in the program's memory and wakes it there (Atomics.notify).
      // The program passes the address of every field the page reads or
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
      page: {
        write: (fd, bytes) => terminal.write(bytes),
        readLine: terminal.readLine,
        openWindow: graph.open,
        showSurface: graph.show,
        closeWindow: graph.close,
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
  run();
})();
