// The Windows console's standard output, pointed in turn at a pipe and at a
// pipe nobody reads: the bytes arrive as written, CR LF included, and a refused
// write is seen.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/console.h"

namespace {

// Runs `write` with the standard output handle on `handle`, then puts it back.
template <typename Write>
void WithStandardOutput(HANDLE handle, Write write) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, handle));
  write();
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, saved));
}

std::string ReadAvailable(HANDLE pipe) {
  std::string text;
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[256];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    text.append(buffer, n);
  }
  return text;
}

TEST(ConsoleWin32Test, PipeGetsTheBytesAsWrittenAndNoClearing) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  WithStandardOutput(write_end, [] {
    ConsoleOutput() << "before\r\n";
    ClearConsole();
    ConsoleOutput() << "after\r\n\n";
    ConsoleOutput().flush();
  });
  EXPECT_TRUE(ConsoleOutput().good());
  EXPECT_EQ(ReadAvailable(read_end), "before\r\nafter\r\n\n");
  CloseHandle(read_end);
  CloseHandle(write_end);
}

TEST(ConsoleWin32Test, RefusedWriteIsSeen) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);
  bool flushed = true;
  WithStandardOutput(write_end, [&flushed] {
    ConsoleOutput() << "nobody reads this\r\n";
    flushed = static_cast<bool>(ConsoleOutput().flush());
  });
  CloseHandle(write_end);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(ConsoleOutput().bad());
  ConsoleOutput().clear();
}

}  // namespace
