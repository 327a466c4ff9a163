// The console's standard output, pointed in turn at a pipe, a terminal and a
// pipe nobody reads.
#include "platform/os/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

// Runs `write` with standard output on `fd`, then puts standard output back.
template <typename Write>
void WithStandardOutput(int fd, Write write) {
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
  write();
  ASSERT_EQ(dup2(saved, STDOUT_FILENO), STDOUT_FILENO);
  close(saved);
}

std::string ReadAvailable(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

TEST(ConsoleTest, ClearOnTerminalOnly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  WithStandardOutput(ends[1], [] {
    ClearConsole();
    ConsoleOutput() << "after\r\n";
    ConsoleOutput().flush();
  });
  EXPECT_TRUE(ConsoleOutput().good());
  EXPECT_EQ(ReadAvailable(ends[0]), "after\r\n") << "no escapes into a pipe";
  close(ends[0]);
  close(ends[1]);

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  WithStandardOutput(slave, [] {
    ClearConsole();
    ConsoleOutput().flush();
  });
  EXPECT_TRUE(ConsoleOutput().good());
  EXPECT_EQ(ReadAvailable(master), "\x1b[H\x1b[2J");
  close(master);
  close(slave);
}

TEST(ConsoleTest, RefusedWriteIsSeen) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  bool flushed = true;
  WithStandardOutput(ends[1], [&flushed] {
    ConsoleOutput() << "nobody reads this\r\n";
    flushed = static_cast<bool>(ConsoleOutput().flush());
  });
  std::signal(SIGPIPE, previous);
  close(ends[1]);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(ConsoleOutput().bad());
  ConsoleOutput().clear();
}

}  // namespace
