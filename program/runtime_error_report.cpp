// The run-time error report's text, the same on every platform.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "program/runtime_error.h"

std::string RuntimeErrorReport(int number, const std::vector<unsigned long>& addresses) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at $%08lX\r\n", number,
                addresses.empty() ? 0ul : addresses.front());
  std::string report = line;
  for (unsigned long address : addresses) {
    std::snprintf(line, sizeof line, "  $%08lX\r\n", address);
    report += line;
  }
  return report + "\r\n";
}

namespace {

// A code address as the unwinder gives it. On 32-bit ARM a return address
// into Thumb code has its lowest bit set, which the unwinder's addresses
// (glibc's backtrace, libgcc's _Unwind_GetIP) have cleared.
uintptr_t CodeAddress(void* address) {
  const auto bits = reinterpret_cast<uintptr_t>(address);
#if defined(__arm__)
  return bits & ~uintptr_t{1};
#else
  return bits;
#endif
}

}  // namespace

std::span<void*> TraceFrom(void* failing, std::span<void*> frames, size_t captured) {
  const std::span<void*> trace = frames.first(std::min(captured, frames.size()));
  for (size_t first = 0; first < trace.size(); ++first) {
    if (CodeAddress(trace[first]) == CodeAddress(failing)) return trace.subspan(first);
  }
  frames[0] = failing;
  return frames.first(1);
}
