// The Windows console's standard output, pointed in turn at a pipe, at a
// console of the test's own and at a pipe nobody reads: the bytes arrive as
// written, CR LF included, only a console is cleared, and a refused write is
// seen.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/os/console.h"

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

// The characters of row `row` of the console's visible window.
std::string WindowRow(HANDLE console, const SMALL_RECT& window, SHORT row) {
  std::string text(static_cast<size_t>(window.Right - window.Left + 1), '?');
  DWORD read = 0;
  ReadConsoleOutputCharacterA(console, text.data(), static_cast<DWORD>(text.size()),
                              COORD{window.Left, row}, &read);
  text.resize(read);
  return text;
}

TEST(ConsoleWin32Test, ClearBlanksTheVisibleWindowAndHomesTheCursor) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(console, &before)) {
    CloseHandle(console);
    FreeConsole();
    GTEST_SKIP() << "no console screen buffer here (Wine shows consoles only with a display)";
  }
  WithStandardOutput(console, [] {
    ConsoleOutput() << "Program: Tesmirov\r\n>\r\nprompt: ";  // held until the clear
    ClearConsole();
    ConsoleOutput() << "top";
    ConsoleOutput().flush();
  });
  EXPECT_TRUE(ConsoleOutput().good());
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  const SMALL_RECT window = info.srWindow;
  const std::string blank(static_cast<size_t>(window.Right - window.Left + 1), ' ');
  EXPECT_EQ(WindowRow(console, window, window.Top), "top" + blank.substr(3));
  for (SHORT row = window.Top + 1; row <= window.Bottom; ++row) {
    EXPECT_EQ(WindowRow(console, window, row), blank) << "row " << row;
  }
  EXPECT_EQ(info.dwCursorPosition.X, window.Left + 3);
  EXPECT_EQ(info.dwCursorPosition.Y, window.Top);
  CloseHandle(console);
  FreeConsole();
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
