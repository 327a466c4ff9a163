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
