// The report's addresses come from the real call stack, as Windows unwinds it.
// They are shown relative to where the executable was loaded, so they stay the
// same from run to run: add the image base (`objdump -p tesmirov.exe`) and
// `addr2line -e tesmirov.exe` names their source lines.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "program/runtime_error.h"

namespace {

// The executable's image in memory.
struct Executable {
  uintptr_t base = 0;
  uintptr_t size = 0;

  bool Contains(uintptr_t address) const { return address >= base && address - base < size; }
};

Executable ThisExecutable() {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return Executable{reinterpret_cast<uintptr_t>(image), nt->OptionalHeader.SizeOfImage};
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

void WriteAll(const std::string& text) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end) {
    DWORD written = 0;
    if (!WriteFile(output, next, static_cast<DWORD>(end - next), &written, nullptr) ||
        written == 0) {
      return;  // standard output is gone: the exit status still tells
    }
    next += written;
  }
}

}  // namespace

[[noreturn]] __attribute__((noinline)) void RuntimeError(int number) {
  const int limit = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) ? kTerminalTraceLines : kTraceLines;
  // The trace starts at the return address into our caller; the frames before
  // it lie in this function.
  void* const failing = __builtin_return_address(0);
  constexpr int kSkippedFrames = 4;
  void* frames[kTraceLines + kSkippedFrames];
  const int count = CaptureStackBackTrace(0, kTraceLines + kSkippedFrames, frames, nullptr);
  const std::span<void*> trace =
      TraceFrom(failing, frames, static_cast<size_t>(std::max(count, 0)));

  const Executable executable = ThisExecutable();
  std::vector<unsigned long> addresses;
  for (void* frame : trace) {
    if (static_cast<int>(addresses.size()) >= limit) break;
    const auto address = reinterpret_cast<uintptr_t>(frame);
    // The system's start-up code lies outside the executable; the trace ends
    // where the program's own code does.
    if (!executable.Contains(address)) break;
    addresses.push_back(static_cast<unsigned long>(address - executable.base));
  }
  WriteAll(RuntimeErrorReport(number, addresses));
  std::_Exit(number);
}
