// The console on a web page: the page's terminal (web/console.js) shows every
// byte as it is written, and clearing it blanks the terminal's screen.
#include <emscripten/emscripten.h>

#include "platform/os/console.h"
#include "platform/os/output_buffer.h"

// The page takes the bytes before the call returns, and never refuses them.
long WriteStandardOutput(const char* data, size_t size) {
  MAIN_THREAD_EM_ASM({ Module['page'].write(1, HEAPU8.slice($0, $0 + $1)); }, data, size);
  return static_cast<long>(size);
}

void ClearConsole() {
  // ECMA-48, as on a terminal: cursor to the home position, then erase the
  // whole display.
  ConsoleOutput() << "\x1b[H\x1b[2J";
}

// The page offers no interrupt: closing or leaving it ends the program with it.
void EndOnConsoleInterrupt() {}
