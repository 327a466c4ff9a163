// The console on Windows. Text goes to the standard output handle with
// WriteFile, byte for byte: the C run-time's text mode would turn the program's
// own CR LF into CR CR LF. Clearing works on the console's cells through the
// console API, which has no escape sequences to send.
#include <windows.h>

#include <iostream>

#include "platform/os/console.h"
#include "platform/os/output_buffer.h"

long WriteStandardOutput(const char* data, size_t size) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      WriteFile(output, data, static_cast<DWORD>(size), &written, nullptr) == 0) {
    return -1;
  }
  return written > 0 ? static_cast<long>(written) : -1;
}

// The console itself echoes and edits the typed line.
std::istream& ConsoleInput() { return std::cin; }

void ClearConsole() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  // A file or a pipe has no screen buffer: nothing to clear.
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  // The console API acts at once; what was written before must be there first.
  if (!ConsoleOutput().flush()) return;
  const SMALL_RECT window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD start{window.Left, row};
    DWORD done = 0;
    FillConsoleOutputCharacterA(output, ' ', width, start, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, width, start, &done);
  }
  SetConsoleCursorPosition(output, COORD{window.Left, window.Top});
}

namespace {

// What Windows' own default handler does. Wine's ends the process with status
// 0, which a caller cannot tell from a complete run.
BOOL WINAPI EndProcess(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void EndOnConsoleInterrupt() { SetConsoleCtrlHandler(EndProcess, TRUE); }
