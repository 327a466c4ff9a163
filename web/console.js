// The page's console: an xterm.js terminal that shows the program's bytes as
// they come, and gives the program the lines typed into it, echoed and edited
// as a terminal's line editor does (Backspace; Enter ends the line; Ctrl+D on
// an empty line ends the input).
'use strict';

const TesmirovConsole = (() => {
  const kRows = 12;
  const kFontSize = 14;
  const kFontFamily = 'DejaVu Sans Mono, Menlo, Consolas, monospace';

  // Makes the terminal in `element`. Every byte the program writes is added to
  // record.output, as a string; `beforeWrite` is called before each write is
  // shown, so that what the program drew before it is on the screen with it.
  // signal(heap32, index, value) hands the program a word it waits for.
  function create(element, record, beforeWrite, signal) {
    const terminal = new Terminal({
      rows: kRows,
      cols: 80,
      fontSize: kFontSize,
      fontFamily: kFontFamily,
      cursorBlink: true,
      scrollback: 1000,
    });
    terminal.open(element);

    // As many columns as the page's width holds.
    function fit() {
      const measure = document.createElement('canvas').getContext('2d');
      if (measure === null) return;
      measure.font = kFontSize + 'px ' + kFontFamily;
      const cell = measure.measureText('W').width;
      if (!(cell > 0)) return;
      const cols = Math.max(20, Math.floor((element.clientWidth - 8) / cell) - 1);
      if (cols !== terminal.cols) terminal.resize(cols, kRows);
    }
    fit();
    window.addEventListener('resize', fit);

    const decoder = new TextDecoder();
    const encoder = new TextEncoder();
    let accepting = false;  // whether a program is running to type to
    let typed = [];  // the line being typed, one string per character
    const lines = [];  // lines typed ahead of the program's reading them
    let waiting = null;  // the program's request for a line, while it waits
    let lineLimit = 4095;  // bytes of a line before its line end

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

    function deliver() {
      if (waiting === null || lines.length === 0) return;
      const { heapU8, heap32, state, length, bytes, capacity } = waiting;
      waiting = null;
      const line = lines.shift().subarray(0, capacity);
      heapU8.set(line, bytes);
      heap32[length >> 2] = line.length;
      signal(heap32, state >> 2, 1);
    }

    // The program waits for the next line: `state`, `length` and `bytes` are
    // addresses in its memory, `capacity` how many bytes `bytes` holds.
    function readLine(heapU8, heap32, state, length, bytes, capacity) {
      waiting = { heapU8, heap32, state, length, bytes, capacity };
      lineLimit = capacity - 1;
      deliver();
    }

    function typedBytes() {
      return encoder.encode(typed.join('')).length;
    }

    function key(character) {
      if (character === '\r') {
        terminal.write('\r\n');
        lines.push(encoder.encode(typed.join('') + '\n'));
        typed = [];
        deliver();
      } else if (character === '\x7f' || character === '\b') {
        if (typed.length > 0) {
          typed.pop();
          terminal.write('\b \b');
        }
      } else if (character === '\x04') {
        if (typed.length === 0) {
          lines.push(new Uint8Array(0));
          deliver();
        }
      } else if (character >= ' ') {
        if (typedBytes() + encoder.encode(character).length <= lineLimit) {
          typed.push(character);
          terminal.write(character);
        }
      }
    }

    terminal.onData((data) => {
      // Cursor and function keys have no place in a line of input.
      if (!accepting || data.startsWith('\x1b')) return;
      for (const character of data) key(character);
    });

    // A new run: nothing typed yet, and input taken again.
    function start() {
      typed = [];
      lines.length = 0;
      waiting = null;
      accepting = true;
      terminal.focus();
    }

    // The run has ended: typing goes nowhere.
    function stop() {
      accepting = false;
      waiting = null;
    }

    return { write, writeLine, readLine, start, stop, focus: () => terminal.focus() };
  }

  return { create };
})();
