// The Windows program, tesmirov.exe, under Wine, driven through pipes on its
// standard input and output, against the X server and window manager the test
// command starts. Wine shows the window on that X server, so its pixels are
// read back from the screen as a user would see them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "fractal/escape_time.h"
#include "fractal/frame_raster.h"
#include "fractal/map_position.h"
#include "platform/graph/palette.h"
#include "tests/support/banner_text.h"
#include "tests/support/program_process.h"
#include "tests/support/program_reports.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Wine's first start in a fresh prefix takes a while.
constexpr auto kStart = seconds(120);
constexpr auto kFullRun = seconds(400);
// How a Windows console program ends on Ctrl+C. A Unix parent sees the low
// byte of a Windows exit status.
constexpr unsigned kControlCExit = 0xC000013A;
constexpr int kControlCExitSeen = kControlCExit & 0xFF;

// `wine tesmirov.exe` with pipes on its standard input and output; Wine's own
// messages go to the test's standard error.
ProgramSetup UnderWine() {
  ProgramSetup setup;
  setup.launcher = {"wine"};
  setup.keep_input_open = true;
  setup.error = Stream::kInherited;
  return setup;
}

bool StartsWithPrompt(const std::string& out) { return out.size() >= kBannerAndPrompt.size(); }

// The source line of a report address: an offset from the image base.
std::string SourceLine(const std::string& offset) {
  std::istringstream headers(CommandOutput("x86_64-w64-mingw32-objdump -p " TESMIROV_WINDOWS_EXE));
  unsigned long long base = 0;
  for (std::string line; std::getline(headers, line);) {
    std::istringstream fields(line);
    std::string name;
    if (fields >> name && name == "ImageBase") fields >> std::hex >> base;
  }
  char address[32];
  std::snprintf(address, sizeof address, "0x%llx", base + std::stoull(offset, nullptr, 16));
  return CommandOutput(std::string("x86_64-w64-mingw32-addr2line -e " TESMIROV_WINDOWS_EXE " ") +
                       address);
}

// An unreadable answer: the banner and prompt bytes as on Linux, then the
// run-time error report with offsets into the program's own code, status 106.
TEST(WineProgramTest, UnreadableAnswer) {
  ProgramProcess program(TESMIROV_WINDOWS_EXE, UnderWine());
  ASSERT_TRUE(program.ReadUntil(StartsWithPrompt, kStart)) << program.output();
  EXPECT_EQ(program.output(), kBannerAndPrompt);
  program.Type("abc\r\n");
  EXPECT_EQ(program.Finish(seconds(30)), 106);

  const std::string after = program.output().substr(kBannerAndPrompt.size());
  std::smatch report;
  ASSERT_TRUE(std::regex_match(after, report, std::regex(RuntimeErrorReport(106)))) << after;
  EXPECT_EQ(report[1], report[2]) << "the failing address comes first in the trace";
  EXPECT_NE(SourceLine(report[1]).find("program/driver.cpp:"), std::string::npos)
      << SourceLine(report[1]);
  // The trace goes on to main.
  bool main_seen = false;
  std::istringstream callers(report[3].str());
  for (std::string line; std::getline(callers, line);) {
    main_seen = main_seen || SourceLine(line.substr(3, 8)).find("program/main.cpp:") != line.npos;
  }
  EXPECT_TRUE(main_seen) << report[3];
}

// Compares the screen over the window with frame `zoom` drawn in mode 2 on a
// black surface; returns "" when they agree, else the first difference.
std::string FrameDifference(const XConnection& x, XWindowId window, int16_t zoom) {
  const int width = std::min(x.Width(window), kLastColumn + 1);
  const int height = std::min(x.Height(window), kLastRow + 1);
  return ScreenDifferenceText(
      x.ReadScreen(window, 0, 0, width, height), width, height, [zoom](int px, int py) {
        const auto column = static_cast<int16_t>(px);
        const auto row = static_cast<int16_t>(py);
        return PositionUsed(column, row, 2)
                   ? static_cast<uint8_t>(EscapeCount(MapPosition(column, row, zoom)))
                   : uint8_t{0};
      });
}

// The window tests: each on the X server the test command starts, where Wine
// shows the program's window.
class WineWindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(x_.display(), nullptr) << "no X server at DISPLAY"; }

  XConnection x_;
};

// Waits for the prompt, then answers 2; fails, with what the program wrote,
// where the prompt never comes.
testing::AssertionResult AnswerTwoAtThePrompt(ProgramProcess& program) {
  if (!program.ReadUntil(StartsWithPrompt, kStart)) {
    return testing::AssertionFailure() << "no prompt: " << program.output();
  }
  program.Type("2\r\n");
  return testing::AssertionSuccess();
}

// One whole run: answer 2, the window opens maximized and shows frame 3 exactly
// in the palette's colours; the user closes it after frame 3, and the run still
// goes on to 100 report lines, its pauses, and status 0.
TEST_F(WineWindowTest, FullRunClosedByUserAfterFrameThree) {
  const auto start = Clock::now();
  ProgramProcess program(TESMIROV_WINDOWS_EXE, UnderWine());
  ASSERT_TRUE(program.ReadUntil(StartsWithPrompt, kStart)) << program.output();
  EXPECT_EQ(x_.FindByTitle(kProgramWindowTitle), kNoWindow) << "no window before the answer";
  program.Type("2\r\n");

  XWindowId window = kNoWindow;
  ASSERT_TRUE(WaitUntil([&] { return (window = x_.FindByTitle(kProgramWindowTitle)) != kNoWindow; },
                        seconds(60)));
  // Windows maximizes the window at once; Wine then asks the window manager
  // to, and the X window takes its state and size a moment later.
  WaitUntil([&] {
    return x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
           x_.Width(window) >= kLastColumn + 1 && x_.Height(window) >= kLastRow + 1;
  });
  EXPECT_TRUE(x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_GE(x_.Width(window), kLastColumn + 1);
  EXPECT_GE(x_.Height(window), kLastRow + 1);

  // Frame 4 starts a second after frame 3's line: read the screen in between.
  const std::regex three_lines("(" + kReportLine + "){3}");
  ASSERT_TRUE(program.ReadUntil(
      [&three_lines](const std::string& out) {
        return std::regex_match(out.substr(kBannerAndPrompt.size()), three_lines);
      },
      seconds(60)))
      << program.output();
  // Read until it shows exactly, or frame 4 is drawn over it.
  std::string difference;
  WaitUntil(
      [&] {
        return (difference = FrameDifference(x_, window, 3)).empty() ||
               program.ReadUntil([](const std::string& out) { return ReportLines(out) >= 4; },
                                 std::chrono::milliseconds(50));
      },
      seconds(60));
  EXPECT_EQ(difference, "");

  x_.RequestClose(window);
  EXPECT_TRUE(WaitUntil([&] { return x_.FindByTitle(kProgramWindowTitle) == kNoWindow; }))
      << "the window manager closed the window";

  EXPECT_EQ(program.Finish(kFullRun), 0);
  ASSERT_EQ(program.output().substr(0, kBannerAndPrompt.size()), kBannerAndPrompt);
  const std::string report = program.output().substr(kBannerAndPrompt.size());
  EXPECT_TRUE(std::regex_match(report, std::regex("(" + kReportLine + "){100}"))) << report;
  // One pause of a second after each of the 100 frames.
  EXPECT_GE(Clock::now() - start, seconds(100));
}

// Another X client destroys Wine's X window after frame 2 (`xdotool
// windowclose`): the run goes on unseen, and ends as a complete one does,
// with 100 report lines and status 0.
TEST_F(WineWindowTest, FullRunWindowDestroyedFromOutside) {
  ProgramProcess program(TESMIROV_WINDOWS_EXE, UnderWine());
  ASSERT_TRUE(AnswerTwoAtThePrompt(program));
  ASSERT_TRUE(
      program.ReadUntil([](const std::string& out) { return ReportLines(out) >= 2; }, seconds(60)))
      << program.output();
  const XWindowId window = x_.FindByTitle(kProgramWindowTitle);
  ASSERT_NE(window, kNoWindow);
  const std::string close = "xdotool windowclose " + std::to_string(window);
  ASSERT_EQ(std::system(close.c_str()), 0) << close;
  EXPECT_TRUE(WaitUntil([&] { return x_.FindByTitle(kProgramWindowTitle) == kNoWindow; }))
      << "the window has gone";

  int signal = 0;
  EXPECT_EQ(program.Finish(kFullRun, &signal), 0) << "signal " << signal;
  ASSERT_EQ(program.output().substr(0, kBannerAndPrompt.size()), kBannerAndPrompt);
  const std::string report = program.output().substr(kBannerAndPrompt.size());
  EXPECT_TRUE(std::regex_match(report, std::regex("(" + kReportLine + "){100}"))) << report;
}

// Ctrl+C during a run ends it at once, as it ends a Windows console program,
// and not with the status of a complete run; the window has gone with it.
TEST_F(WineWindowTest, CtrlCEndsTheRunWithItsStatusAndTheWindow) {
  ProgramProcess program(TESMIROV_WINDOWS_EXE, UnderWine());
  ASSERT_TRUE(AnswerTwoAtThePrompt(program));
  ASSERT_TRUE(
      WaitUntil([&] { return x_.FindByTitle(kProgramWindowTitle) != kNoWindow; }, seconds(60)));
  const std::regex one_line(kReportLine);
  ASSERT_TRUE(program.ReadUntil(
      [&one_line](const std::string& out) {
        return std::regex_search(out.substr(kBannerAndPrompt.size()), one_line);
      },
      seconds(60)))
      << program.output();

  // What Ctrl+C in its console does: Wine turns SIGINT into the console's
  // Ctrl+C event.
  program.Signal(SIGINT);
  EXPECT_EQ(program.Finish(seconds(30)), kControlCExitSeen);
  EXPECT_EQ(x_.FindByTitle(kProgramWindowTitle), kNoWindow) << "the window outlived the program";
  EXPECT_LT(ReportLines(program.output()), 100);
}

}  // namespace
