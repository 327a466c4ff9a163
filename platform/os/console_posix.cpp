// The console on Linux: standard output written with write(2), a terminal
// cleared as its terminfo entry says.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/os/console.h"
#include "platform/os/output_buffer.h"
#include "platform/os/terminfo.h"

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
  if (isatty(STDOUT_FILENO) != 1) return;
  const std::string clear = TerminalClearSequence(
      std::getenv("TERM"),
      TerminfoFolders(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")));
  ConsoleOutput() << clear;
}

// Ctrl+C and Ctrl+\ reach the program as SIGINT and SIGQUIT, a closed terminal
// as SIGHUP. Their default action already ends the process, and the window
// library is told to leave them alone: nothing to set.
void EndOnConsoleInterrupt() {}
