// The real program, driven as a user would drive it: in a pseudo-terminal,
// against the X server and window manager the test command starts. The window
// is watched and closed through the window manager (wmctrl).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/banner_text.h"
#include "tests/program_process.h"
#include "tests/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

const std::string kClear = "\x1b[H\x1b[2J";
const std::string kReportLine = "narysowano w: [0-9]+\\.[0-9]{2}\r\n";

// The id of the program's window as the window manager lists it, or "".
std::string WindowOf(pid_t pid) {
  std::istringstream lines(CommandOutput("wmctrl -lp"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop;
    pid_t owner = 0;
    fields >> id >> desktop >> owner;
    if (owner == pid && line.find("Graph window application") != std::string::npos) return id;
  }
  return "";
}

// The program in a pseudo-terminal whose output is passed through unchanged,
// so the test sees exactly the bytes the program writes (and the echo).
class Terminal {
 public:
  Terminal() {
    winsize size{24, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      termios modes{};
      tcgetattr(STDIN_FILENO, &modes);
      modes.c_oflag &= ~OPOST;
      tcsetattr(STDIN_FILENO, TCSANOW, &modes);
      execl(TESMIROV_BINARY, "tesmirov", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Collects output until `done` holds for it or `limit` has passed.
  template <typename Done>
  bool ReadUntil(Done done, Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (!done(output_)) {
      if (Clock::now() >= until || !ReadSome(until)) return done(output_);
    }
    return true;
  }
  bool ReadUntil(const std::string& text, Clock::duration limit) {
    return ReadUntil([&text](const std::string& out) { return out.find(text) != out.npos; }, limit);
  }

  // Collects the rest of the output and returns the exit status, or -1 when
  // the program has not ended within `limit` (or died of a signal).
  int Finish(Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (ReadSome(until)) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= until) return -1;
      usleep(10'000);
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Reads what is there, waiting until `until`; false at the end of output.
  bool ReadSome(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has gone
    output_.append(buffer, n);
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

std::string SourceLine(const std::string& address) {
  return CommandOutput("addr2line -e " TESMIROV_BINARY " 0x" + address);
}

// An answer that is not a number: the banner, the prompt, the echo, then the
// run-time error report with addresses in the program's own source, and no
// window (the console is never cleared, which comes right after it opens).
TEST(ProgramTest, UnreadableAnswer) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ReadUntil(kBannerAndPrompt, seconds(10))) << terminal.output();
  EXPECT_EQ(terminal.output(), kBannerAndPrompt);
  terminal.Type("abc\n");
  EXPECT_EQ(terminal.Finish(seconds(10)), 106);

  const std::string after = terminal.output().substr(kBannerAndPrompt.size());
  std::smatch report;
  ASSERT_TRUE(std::regex_match(after, report,
                               std::regex("abc\n"
                                          "Runtime error 106 at \\$([0-9A-F]{8})\r\n"
                                          "  \\$([0-9A-F]{8})\r\n"
                                          "((  \\$[0-9A-F]{8}\r\n){0,8})"
                                          "\r\n")))
      << after;
  EXPECT_EQ(report[1], report[2]) << "the failing address comes first in the trace";
  EXPECT_NE(SourceLine(report[1]).find("program/driver.cpp:"), std::string::npos)
      << SourceLine(report[1]);
  ASSERT_GT(report[3].length(), 0u) << "the trace goes on to the callers";
  const std::string last = report[3].str().substr(report[3].length() - 10, 8);
  EXPECT_NE(SourceLine(last).find("program/main.cpp:"), std::string::npos) << SourceLine(last);
}

// Input that ends before any answer (Ctrl+D after blank lines) cannot be
// waited for: it ends the run like an unreadable answer.
TEST(ProgramTest, InputEndsBeforeAnswer) {
  Terminal terminal;
  ASSERT_TRUE(terminal.ReadUntil(kBannerAndPrompt, seconds(10)));
  terminal.Type("\n   \n\x04");
  EXPECT_EQ(terminal.Finish(seconds(10)), 106);
  EXPECT_NE(terminal.output().find("Runtime error 106 at $"), std::string::npos)
      << terminal.output();
  EXPECT_EQ(terminal.output().find(kClear), std::string::npos);
}

// Standard output that nobody reads: the program ends at once, of SIGPIPE or,
// with SIGPIPE ignored, with run-time error 101's status.
TEST(ProgramTest, BrokenOutput) {
  for (const bool ignore_sigpipe : {false, true}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const pid_t pid = fork();
    if (pid == 0) {
      if (ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
      dup2(ends[1], STDOUT_FILENO);
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, STDIN_FILENO);
      execl(TESMIROV_BINARY, "tesmirov", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    int status = 0;
    const auto until = Clock::now() + seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < until) usleep(10'000);
    if (Clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still running, sigpipe ignored: " << ignore_sigpipe;
      continue;
    }
    if (ignore_sigpipe) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    }
  }
}

// The window tests need the real window; each takes a full run, about two
// minutes with the pauses.
constexpr auto kFullRun = seconds(360);

// Answers 2 and waits for the window; returns its id.
std::string StartModeTwo(Terminal& terminal) {
  EXPECT_TRUE(terminal.ReadUntil(kBannerAndPrompt, seconds(10))) << terminal.output();
  EXPECT_EQ(WindowOf(terminal.pid()), "") << "no window before the answer";
  terminal.Type("2\n");
  EXPECT_TRUE(terminal.ReadUntil(kClear, seconds(30))) << terminal.output();
  std::string window;
  WaitUntil([&] { return !(window = WindowOf(terminal.pid())).empty(); });
  return window;
}

// The report after the clear: exactly 100 lines.
void ExpectHundredReportLines(const std::string& output) {
  const size_t clear = output.find(kClear);
  ASSERT_NE(clear, std::string::npos);
  const std::string report = output.substr(clear + kClear.size());
  EXPECT_TRUE(std::regex_match(report, std::regex("(" + kReportLine + "){100}"))) << report;
}

TEST(WindowTest, FullRun) {
  const auto start = Clock::now();
  Terminal terminal;
  EXPECT_NE(StartModeTwo(terminal), "") << "the window is open during the run";
  EXPECT_EQ(terminal.Finish(kFullRun), 0);
  ExpectHundredReportLines(terminal.output());
  // One pause of a second after each of the 100 frames.
  EXPECT_GE(Clock::now() - start, seconds(100));
  EXPECT_EQ(WindowOf(terminal.pid()), "") << "the window has gone";
}

// Closing the window through the window manager after frame 3 does not
// shorten the run.
TEST(WindowTest, ClosedByUserAfterFrameThree) {
  Terminal terminal;
  const std::string window = StartModeTwo(terminal);
  ASSERT_NE(window, "");
  const std::regex three_lines("[^]*(" + kReportLine + "){3}");
  ASSERT_TRUE(terminal.ReadUntil(
      [&three_lines](const std::string& out) { return std::regex_match(out, three_lines); },
      seconds(60)))
      << terminal.output();
  CommandOutput("wmctrl -i -c " + window);
  EXPECT_TRUE(WaitUntil([&] { return WindowOf(terminal.pid()).empty(); }))
      << "the window manager closed the window";

  EXPECT_EQ(terminal.Finish(kFullRun), 0);
  ExpectHundredReportLines(terminal.output());
}

}  // namespace
