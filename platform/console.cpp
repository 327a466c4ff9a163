// Standard output through a stream buffer of our own, so that a failed write
// is seen by the stream's status instead of being lost in a C library buffer.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>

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
    const char* next = pbase();
    bool ok = true;
    while (ok && next < pptr()) {
      const ssize_t written = write(STDOUT_FILENO, next, static_cast<size_t>(pptr() - next));
      if (written > 0) {
        next += written;
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else {
        ok = false;
      }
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
  // ECMA-48: cursor to the home position, then erase the whole display.
  if (isatty(STDOUT_FILENO) == 1) ConsoleOutput() << "\x1b[H\x1b[2J";
}
