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

  // The console's rows: at the prompt and after the run, and while the window
  // is open, when the console leaves the window the raster's height on a
  // laptop's screen and still shows the last report line.
  const kConsoleRows = 12;
  const kConsoleRowsBesideWindow = 3;

  const consoleElement = document.getElementById('console');
  const cue = document.getElementById('console-cue');
  const enterButton = document.getElementById('console-enter');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const runAgain = document.getElementById('run-again');
  let terminal = null;
  const graph = TesmirovGraphWindow.create(document.getElementById('graph-window'), {
    beforeOpen: () => terminal.setRows(kConsoleRowsBesideWindow),
    afterHide: () => terminal.setRows(kConsoleRows),
  });
  terminal = TesmirovConsole.create(consoleElement, {
    record,
    rows: kConsoleRows,
    beforeWrite: graph.present,
    onEnterAfterRun: () => {
      if (!runAgain.hidden) runAgain.click();
    },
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
