// The report's addresses come from the real call stack. They are shown relative
// to where the executable was loaded, so they stay the same from run to run
// and can be looked up in the binary.
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/os/standard_descriptors.h"
#include "program/runtime_error.h"

namespace {

// The executable's load bias and the address ranges of its loaded segments.
struct Executable {
  ElfW(Addr) bias = 0;
  const ElfW(Phdr) * headers = nullptr;
  ElfW(Half) header_count = 0;

  bool Contains(unsigned long address) const {
    for (ElfW(Half) i = 0; i < header_count; ++i) {
      const ElfW(Phdr)& h = headers[i];
      if (h.p_type == PT_LOAD && address >= bias + h.p_vaddr &&
          address < bias + h.p_vaddr + h.p_memsz) {
        return true;
      }
    }
    return false;
  }
};

int FirstObject(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* executable = static_cast<Executable*>(data);
  executable->bias = info->dlpi_addr;
  executable->headers = info->dlpi_phdr;
  executable->header_count = info->dlpi_phnum;
  return 1;  // the executable comes first; stop there
}

// Whether all of `text` went to descriptor `fd`.
bool WriteAll(int fd, const std::string& text) {
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end) {
    const ssize_t written = write(fd, next, static_cast<size_t>(end - next));
    if (written > 0) {
      next += written;
    } else if (!(written < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace

[[noreturn]] __attribute__((noinline)) void RuntimeError(int number) {
  const int limit = isatty(STDOUT_FILENO) == 1 ? kTerminalTraceLines : kTraceLines;
  // The trace starts at the return address into our caller. The frames before
  // it lie in this function, and under the sanitizers also in their wrapper of
  // backtrace().
  void* const failing = __builtin_return_address(0);
  constexpr int kSkippedFrames = 4;
  void* frames[kTraceLines + kSkippedFrames];
  const int count = backtrace(frames, kTraceLines + kSkippedFrames);
  const std::span<void*> trace =
      TraceFrom(failing, frames, static_cast<size_t>(std::max(count, 0)));

  Executable executable;
  dl_iterate_phdr(FirstObject, &executable);
  std::vector<unsigned long> addresses;
  for (void* frame : trace) {
    if (static_cast<int>(addresses.size()) >= limit) break;
    const auto address = reinterpret_cast<unsigned long>(frame);
    // The C library's start-up code lies outside the executable; the trace
    // ends where the program's own code does.
    if (!executable.Contains(address)) break;
    addresses.push_back(address - executable.bias);
  }
  const std::string report = RuntimeErrorReport(number, addresses);
  // Where standard output cannot take the report (full, or closed when the
  // program started), the user still sees it on standard error.
  if (StandardDescriptorWasClosed(STDOUT_FILENO) || !WriteAll(STDOUT_FILENO, report))
    WriteAll(STDERR_FILENO, report);
  std::_Exit(number);
}
