// The page's console: an xterm.js terminal that shows the program's bytes as
// they come, and gives the program the lines typed into it, echoed and edited
// as a terminal's line editor does (Backspace; Enter ends the line; Ctrl+D on
// an empty line ends the input; a tab is a character of the line). Ctrl+V and
// Cmd+V paste, as Ctrl+Shift+V and Shift+Insert do. The terminal keeps Tab
// for the line; Escape then Tab (or Shift+Tab) moves the focus on, as does Tab
// once the run has ended.
'use strict';

const TesmirovConsole = (() => {
  const kFontSize = 14;
  const kFontFamily = 'DejaVu Sans Mono, Menlo, Consolas, monospace';
  // A terminal's tab stops, every eighth column.
  const kTabStop = 8;
  const kModifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph']);

  // A line longer than the program takes, typed before it said how long a
  // line may be: its first bytes and its line end, as a terminal's line
  // editor keeps them.
  function Fitted(line, capacity) {
    if (line.length <= capacity) return line;
    const fitted = line.slice(0, capacity);
    fitted[capacity - 1] = line[line.length - 1];
    return fitted;
  }

  // Makes the terminal in `element`, `rows` high. Every byte the program
  // writes is added to record.output, as a string; `beforeWrite` is called
  // before each write is shown, so that what the program drew before it is on
  // the screen with it; `onEnterAfterRun` is called when Enter is pressed on
  // the terminal after the run has ended; signal(heap32, index, value) hands
  // the program a word it waits for.
  function create(element, { record, rows, beforeWrite, onEnterAfterRun, signal }) {
    const terminal = new Terminal({
      rows,
      cols: 80,
      fontSize: kFontSize,
      fontFamily: kFontFamily,
      cursorBlink: true,
      scrollback: 1000,
    });
    const fitAddon = new FitAddon.FitAddon();
    terminal.loadAddon(fitAddon);
    terminal.open(element);

    // As many columns as the console's width holds, as the fit add-on
    // measures the terminal's cells; the rows are the page's choice.
    function fit() {
      const proposed = fitAddon.proposeDimensions();
      if (proposed === undefined || !(proposed.cols > 0)) return;
      if (proposed.cols !== terminal.cols) terminal.resize(proposed.cols, terminal.rows);
    }
    fit();
    window.addEventListener('resize', fit);

    function setRows(count) {
      if (count !== terminal.rows) terminal.resize(terminal.cols, count);
    }

    const decoder = new TextDecoder();
    const encoder = new TextEncoder();
    let accepting = false;  // whether a program is running to type to
    // The line being typed: each character with the columns its echo took.
    let typed = [];
    const lines = [];  // lines typed ahead of the program's reading them
    let waiting = null;  // the program's request for a line, while it waits
    // Bytes of a line before its line end, once the program has said how
    // many it takes.
    let lineLimit = Infinity;
    const waitingListeners = [];

    function write(bytes) {
      beforeWrite();
      record.output += decoder.decode(bytes, { stream: true });
      terminal.write(bytes);
    }

    // A line of the C library's standard output or error, which comes without
    // its line end.
    function writeLine(text) {
      beforeWrite();
      record.output += text + '\n';
      terminal.write(text + '\r\n');
    }

    function setWaiting(request) {
      waiting = request;
      for (const listener of waitingListeners) listener(request !== null);
    }

    function deliver() {
      if (waiting === null || lines.length === 0) return;
      const { heapU8, heap32, state, length, bytes, capacity, ready } = waiting;
      setWaiting(null);
      const line = Fitted(lines.shift(), capacity);
      heapU8.set(line, bytes);
      heap32[length >> 2] = line.length;
      signal(heap32, state >> 2, ready);
    }

    // The program waits for its next line (web/page.js states how).
    function readLine(request) {
      setWaiting(request);
      lineLimit = request.capacity - 1;
      deliver();
    }

    function typedText() {
      return typed.map((entry) => entry.character).join('');
    }

    // Takes the keys of `data` at the cursor's `column`; returns the column
    // the echo leaves the cursor at.
    function keys(data, column) {
      for (const character of data) {
        if (character === '\r') {
          terminal.write('\r\n');
          column = 0;
          lines.push(encoder.encode(typedText() + '\n'));
          typed = [];
          deliver();
        } else if (character === '\x7f' || character === '\b') {
          const erased = typed.pop();
          if (erased !== undefined && erased.width > 0) {
            // A tab's columns were left blank: moving back is enough.
            terminal.write(erased.character === '\t' ? '\b'.repeat(erased.width) : '\b \b');
            column -= erased.width;
          }
        } else if (character === '\x04') {
          if (typed.length === 0) {
            lines.push(new Uint8Array(0));
            deliver();
          }
        } else if (character >= ' ' || character === '\t') {
          const bytes = encoder.encode(typedText() + character).length;
          if (bytes > lineLimit) continue;
          let width = 1;
          if (character === '\t') {
            const stop = Math.min(terminal.cols - 1, (Math.floor(column / kTabStop) + 1) * kTabStop);
            width = Math.max(0, stop - column);
          } else if (column >= terminal.cols) {
            column = 0;  // the echo wraps to the next row
          }
          typed.push({ character, width });
          terminal.write(character);
          column += width;
        }
      }
      return column;
    }

    terminal.onData((data) => {
      // Cursor and function keys have no place in a line of input.
      if (!accepting || data.startsWith('\x1b')) return;
      // Taken once the terminal has shown all that was written before, so
      // that the cursor's column, on which a tab's width depends, is known.
      terminal.write('', () => {
        if (accepting) keys(data, terminal.buffer.active.cursorX);
      });
    });

    // Escape pressed last, so that Tab now moves the focus on.
    let escaped = false;
    terminal.attachCustomKeyEventHandler((event) => {
      if (event.type !== 'keydown') return true;
      const key = event.key;
      if (kModifierKeys.has(key)) return true;
      const wasEscaped = escaped;
      escaped = key === 'Escape';
      // Left to the browser, which pastes (the terminal would send ^V).
      const modified = event.ctrlKey || event.metaKey;
      if (modified && !event.shiftKey && !event.altKey && key.toLowerCase() === 'v') return false;
      if (key === 'Tab' && (wasEscaped || !accepting)) return false;
      if (key === 'Enter' && !accepting) {
        event.preventDefault();
        onEnterAfterRun();
        return false;
      }
      return true;
    });

    // On touch screens, the keyboard best suited to the answers: digits (the
    // answers that choose a mode are numbers).
    terminal.textarea?.setAttribute('inputmode', 'numeric');

    // A new run: nothing typed yet, and input taken again.
    function start() {
      typed = [];
      lines.length = 0;
      setWaiting(null);
      accepting = true;
      terminal.focus();
    }

    // The run has ended: typing goes nowhere.
    function stop() {
      accepting = false;
      setWaiting(null);
    }

    // Types the line end, as Enter does.
    function enter() {
      if (accepting) terminal.write('', () => keys('\r', 0));
    }

    return {
      write,
      writeLine,
      readLine,
      start,
      stop,
      enter,
      setRows,
      focus: () => terminal.focus(),
      hasFocus: () => element.contains(document.activeElement),
      // `listener(waiting)` is told whenever the program starts or stops
      // waiting for a line.
      onWaiting: (listener) => waitingListeners.push(listener),
    };
  }

  return { create };
})();
