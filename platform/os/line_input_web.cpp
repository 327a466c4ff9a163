// Standard input on a web page: lines typed into the page's terminal, which
// echoes and edits them (web/console.js). The program waits for each line on
// a word of its memory that the page sets.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdint>
#include <streambuf>

#include "platform/os/console.h"
#include "platform/os/page_wait.h"

namespace {

// The longest line the page takes, its line end included, as a terminal's
// line editor holds at most so many bytes.
constexpr int kLineBytes = 4096;

// One typed line on its way from the page: `state` is 0 while it is being
// typed and 1 once `bytes` holds its `length` bytes, the line end included;
// a length of 0 is the end of the input (Ctrl+D on an empty line).
struct TypedLine {
  std::atomic<int32_t> state{0};
  int32_t length = 0;
  char bytes[kLineBytes];
};

class LineInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    line_.state.store(0, std::memory_order_relaxed);
    MAIN_THREAD_EM_ASM({ Module['page'].readLine(HEAPU8, HEAP32, $0, $1, $2, $3); }, &line_.state,
                       &line_.length, line_.bytes, kLineBytes);
    AwaitPage(line_.state);
    if (line_.length <= 0) return traits_type::eof();
    setg(line_.bytes, line_.bytes, line_.bytes + line_.length);
    return traits_type::to_int_type(*gptr());
  }

 private:
  TypedLine line_;
};

}  // namespace

std::istream& ConsoleInput() {
  static LineInput buffer;
  static std::istream stream(&buffer);
  return stream;
}
