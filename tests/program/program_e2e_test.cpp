// The real program, driven as a user would drive it: in a pseudo-terminal,
// against the X server and window manager the test command starts. The window
// is watched and closed through the window manager (wmctrl).
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/banner_text.h"
#include "tests/support/program_process.h"
#include "tests/support/program_reports.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

const std::string kClear = "\x1b[H\x1b[2J";

// The id of the program's window as the window manager lists it, or "".
std::string WindowOf(pid_t pid) {
  std::istringstream lines(CommandOutput("wmctrl -lp"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, desktop;
    pid_t owner = 0;
    fields >> id >> desktop >> owner;
    if (owner == pid && line.find(kProgramWindowTitle) != std::string::npos) return id;
  }
  return "";
}

// The program in a pseudo-terminal, as a user runs it, in a terminal that
// clears with kClear whatever terminal runs the tests.
ProgramSetup InTerminal() {
  ProgramSetup setup;
  setup.terminal = true;
  setup.environment = {{"TERM", "xterm"}, {"TERMINFO", nullptr}, {"TERMINFO_DIRS", nullptr}};
  return setup;
}

std::string SourceLine(const std::string& address) {
  return CommandOutput("addr2line -e " TESMIROV_BINARY " 0x" + address);
}

// An answer that is not a number: the banner, the prompt, the echo, then the
// run-time error report with addresses in the program's own source, and no
// window (the console is never cleared, which comes right after it opens).
TEST(ProgramTest, UnreadableAnswer) {
  ProgramProcess terminal(TESMIROV_BINARY, InTerminal());
  ASSERT_TRUE(terminal.ReadUntil(kBannerAndPrompt, seconds(10))) << terminal.output();
  EXPECT_EQ(terminal.output(), kBannerAndPrompt);
  terminal.Type("abc\n");
  EXPECT_EQ(terminal.Finish(seconds(10)), 106);

  const std::string after = terminal.output().substr(kBannerAndPrompt.size());
  std::smatch report;
  ASSERT_TRUE(
      std::regex_match(after, report, std::regex("abc\n" + RuntimeErrorReport(106, "{0,8}"))))
      << after;
  ExpectTraceFromDriverToMain(report, SourceLine);
}

// Input that ends before any answer (Ctrl+D after blank lines) cannot be
// waited for: it ends the run like an unreadable answer.
TEST(ProgramTest, InputEndsBeforeAnswer) {
  ProgramProcess terminal(TESMIROV_BINARY, InTerminal());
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
    ProgramSetup setup;
    setup.output = Stream::kUnread;
    setup.error = Stream::kInherited;
    setup.ignore_sigpipe = ignore_sigpipe;
    ProgramProcess program(TESMIROV_BINARY, setup);
    int signal = 0;
    const int status = program.Finish(seconds(10), &signal);
    if (status == -1 && signal == 0) {
      ADD_FAILURE() << "still running, sigpipe ignored: " << ignore_sigpipe;
      continue;
    }
    if (ignore_sigpipe) {
      EXPECT_EQ(status, 101) << "signal " << signal;
    } else {
      EXPECT_EQ(signal, SIGPIPE) << "status " << status;
    }
  }
}

// The console is cleared as the terminal's own description says, and not at
// all where it cannot clear; the window goes to SDL's dummy driver.
TEST(ProgramTest, ClearAsTheTerminalSays) {
  const struct {
    const char* term;
    std::string clear;
  } kCases[] = {
      {"xterm", kClear},
      {"linux", "\x1b[H\x1b[J"},
      {"dumb", ""},
      {nullptr, kClear},
  };
  for (const auto& c : kCases) {
    ProgramSetup setup = InTerminal();
    setup.environment[0].second = c.term;
    setup.environment.insert(setup.environment.end(), {{"SDL_VIDEODRIVER", "dummy"},
                                                       {"DISPLAY", nullptr},
                                                       {"WAYLAND_DISPLAY", nullptr},
                                                       {"WAYLAND_SOCKET", nullptr}});
    const std::string name = c.term != nullptr ? c.term : "unset";
    ProgramProcess terminal(TESMIROV_BINARY, setup);
    ASSERT_TRUE(terminal.ReadUntil(kBannerAndPrompt, seconds(10))) << name;
    terminal.Type("2\n");
    ASSERT_TRUE(terminal.ReadUntil([](const std::string& out) { return ReportLines(out) > 0; },
                                   seconds(30)))
        << name << ": " << terminal.output();
    // The echo of the answer, the clear, then the first report line.
    const std::string after = terminal.output().substr(kBannerAndPrompt.size());
    const std::string echo_and_clear = "2\n" + c.clear;
    EXPECT_EQ(after.substr(0, echo_and_clear.size()), echo_and_clear) << name << ": " << after;
    EXPECT_TRUE(
        std::regex_search(after.substr(echo_and_clear.size()), std::regex("^" + kReportLine)))
        << name << ": " << after;
    terminal.Signal(SIGTERM);
    terminal.Finish(seconds(10));
  }
}

// The window tests need the real window; each takes a full run, about two
// minutes with the pauses.
constexpr auto kFullRun = seconds(360);

// Answers 2 and waits for the window; returns its id.
std::string StartModeTwo(ProgramProcess& terminal) {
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
  ProgramProcess terminal(TESMIROV_BINARY, InTerminal());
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
  ProgramProcess terminal(TESMIROV_BINARY, InTerminal());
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

  int signal = 0;
  EXPECT_EQ(terminal.Finish(kFullRun, &signal), 0)
      << "ended by signal " << signal << " (" << (signal != 0 ? strsignal(signal) : "none")
      << ") after " << ReportLines(terminal.output()) << " report lines";
  ExpectHundredReportLines(terminal.output());
}

}  // namespace
