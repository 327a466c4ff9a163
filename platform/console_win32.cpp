// The console on Windows. Text goes to the standard output handle with
// WriteFile, byte for byte: the C run-time's text mode would turn the program's
// own CR LF into CR CR LF. Clearing works on the console's cells through the
// console API, which has no escape sequences to send.
#include <windows.h>

#include <iostream>
#include <streambuf>

#include "platform/console.h"

namespace {

class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out what is held. On failure the held text is dropped, so a broken
  // output is never written to again for the same text.
  bool Drain() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const char* next = pbase();
    bool ok = output != nullptr && output != INVALID_HANDLE_VALUE;
    while (ok && next < pptr()) {
      DWORD written = 0;
      ok = WriteFile(output, next, static_cast<DWORD>(pptr() - next), &written, nullptr) != 0 &&
           written > 0;
      next += written;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok;
  }

  char buffer_[1024];
};

}  // namespace

std::ostream& ConsoleOutput() {
  static OutputBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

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
