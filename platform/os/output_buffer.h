// The stream buffer behind ConsoleOutput, whatever system call writes the
// bytes. Internal to platform/.
#pragma once

#include <cstddef>
#include <streambuf>

// Writes up to `size` bytes of `data` to standard output and returns how many
// it wrote, or -1 when the output refused them. One for each system
// (console_posix.cpp, console_win32.cpp).
long WriteStandardOutput(const char* data, size_t size);

// Holds text until the stream is flushed or the buffer is full, then hands it
// to `write_some`, which writes up to `size` bytes and returns how many it
// wrote, or -1 when the output refused them. A refusal makes the flush fail, so
// the stream's badbit is set; the held text is dropped, never retried.
class OutputBuffer : public std::streambuf {
 public:
  using WriteSome = long (*)(const char* data, size_t size);

  explicit OutputBuffer(WriteSome write_some) : write_some_(write_some) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* next = pbase();
    bool ok = true;
    while (ok && next < pptr()) {
      const long written = write_some_(next, static_cast<size_t>(pptr() - next));
      ok = written > 0;
      if (ok) next += written;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok;
  }

  const WriteSome write_some_;
  char buffer_[1024];
};
