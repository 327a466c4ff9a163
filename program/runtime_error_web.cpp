// The report's addresses on a web page: byte offsets into the program's .wasm
// file, read from the JavaScript engine's own stack trace of the program's
// thread (each WebAssembly frame names the offset of the call it is in), so
// that they stay the same from run to run and `wasm-objdump -d` shows the code
// at each. Where the engine names a frame's function alone (WebKit), its
// address is the function's index, which wasm-objdump shows as well.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/output_buffer.h"
#include "program/runtime_error.h"

namespace {

// Writes the offsets (or the function indices) of the WebAssembly frames on
// the calling thread's stack, innermost first, at most `limit`, to
// `offsets`, and returns how many it wrote. The frames end where the first
// JavaScript frame after them begins (the runtime's start of main).
EM_JS(int, WasmFrameOffsets, (uint32_t * offsets, int limit), {
  const saved = Error.stackTraceLimit;
  Error.stackTraceLimit = Infinity;
  const stack = new Error().stack;
  const wasmFrame = new RegExp('wasm-function.([0-9]+).(:0x([0-9a-f]+))?');
  Error.stackTraceLimit = saved;
  let count = 0;
  // (No backslashes and no ===: the code reaches JavaScript through a C
  // string, and clang-format formats it as C++.)
  for (const line of stack.split(String.fromCharCode(10))) {
    const frame = wasmFrame.exec(line);
    if (frame == null) {
      if (count > 0) break;
      continue;
    }
    if (count == limit) break;
    HEAPU32[(offsets >> 2) + count] = frame[3] ? parseInt(frame[3], 16) : parseInt(frame[1], 10);
    ++count;
  }
  return count;
});

}  // namespace

[[noreturn]] __attribute__((noinline)) void RuntimeError(int number) {
  // The page's terminal is a console: the shorter limit. The first frame is
  // this function's own; the trace starts at the call in our caller.
  uint32_t frames[kTerminalTraceLines + 1];
  const int count = WasmFrameOffsets(frames, kTerminalTraceLines + 1);
  std::vector<unsigned long> addresses(frames + std::min(count, 1), frames + std::max(count, 0));
  const std::string report = RuntimeErrorReport(number, addresses);
  WriteStandardOutput(report.data(), report.size());
  std::_Exit(number);
}
