// Standard input on a web page: lines typed into the page's terminal, which
// echoes and edits them (web/console.js). The program waits for each line on
// a word of its memory that the page sets (web/page.js states the page's
// side).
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

enum LineState : int32_t {
  kTyping = 0,  // what AwaitPage waits on
  kReady = 1,   // `bytes` holds `length` bytes
};

// One typed line on its way from the page: `bytes` holds its `length` bytes,
// the line end included, once its state is kReady; a length of 0 is the end
// of the input (Ctrl+D on an empty line).
struct TypedLine {
  std::atomic<int32_t> state{kTyping};
  int32_t length = 0;
  char bytes[kLineBytes];
};

class LineInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    line_.state.store(kTyping, std::memory_order_relaxed);
    MAIN_THREAD_EM_ASM(
        {
          Module['page'].readLine({
            heapU8 : HEAPU8,
            heap32 : HEAP32,
            state : $0,
            length : $1,
            bytes : $2,
            capacity : $3,
            ready : $4
          });
        },
        &line_.state, &line_.length, line_.bytes, kLineBytes, kReady);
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
