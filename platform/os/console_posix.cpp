// The console on Linux: standard output written with write(2), a terminal
// cleared with escape sequences.
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/os/console.h"
#include "platform/os/output_buffer.h"

// A write interrupted by a signal before it wrote anything is tried again.
long WriteStandardOutput(const char* data, size_t size) {
  for (;;) {
    const ssize_t written = write(STDOUT_FILENO, data, size);
    if (written >= 0 || errno != EINTR) return written > 0 ? written : -1;
  }
}

// The terminal itself echoes and edits the typed line.
std::istream& ConsoleInput() { return std::cin; }

void ClearConsole() {
  // ECMA-48: cursor to the home position, then erase the whole display.
  if (isatty(STDOUT_FILENO) == 1) ConsoleOutput() << "\x1b[H\x1b[2J";
}

// Ctrl+C and Ctrl+\ reach the program as SIGINT and SIGQUIT, a closed terminal
// as SIGHUP. Their default action already ends the process, and the window
// library is told to leave them alone: nothing to set.
void EndOnConsoleInterrupt() {}
