// The Windows program, tesmirov.exe, under Wine, driven through pipes on its
// standard input and output, against the X server and window manager the test
// command starts. Wine shows the window on that X server, so its pixels are
// read back from the screen as a user would see them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "fractal/frame_raster.h"
#include "fractal/mandelbrot.h"
#include "platform/palette.h"
#include "tests/banner_text.h"
#include "tests/program_process.h"
#include "tests/wait_until.h"
#include "tests/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr char kTitle[] = "Graph window application";
const std::string kReportLine = "narysowano w: [0-9]+\\.[0-9]{2}\r\n";
// Wine's first start in a fresh prefix takes a while.
constexpr auto kStart = seconds(120);
constexpr auto kFullRun = seconds(400);
// How a Windows console program ends on Ctrl+C. A Unix parent sees the low
// byte of a Windows exit status.
constexpr unsigned kControlCExit = 0xC000013A;
constexpr int kControlCExitSeen = kControlCExit & 0xFF;

// `wine tesmirov.exe` with pipes on its standard input and output.
class Program {
 public:
  Program() {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      close(input[0]);
      close(input[1]);
      close(output[0]);
      close(output[1]);
      execlp("wine", "wine", TESMIROV_WINDOWS_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    to_ = input[1];
    from_ = output[0];
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }

  const std::string& output() const { return output_; }

  // What Ctrl+C in its console does: Wine turns SIGINT into the console's
  // Ctrl+C event.
  void Interrupt() const { kill(pid_, SIGINT); }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(to_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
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

  // Collects the rest of the output and returns the exit status, or -1 when
  // the program has not ended within `limit`.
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
  bool ReadSome(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{from_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, n);
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  std::string output_;
};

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
  Program program;
  ASSERT_TRUE(program.ReadUntil(StartsWithPrompt, kStart)) << program.output();
  EXPECT_EQ(program.output(), kBannerAndPrompt);
  program.Type("abc\r\n");
  EXPECT_EQ(program.Finish(seconds(30)), 106);

  const std::string after = program.output().substr(kBannerAndPrompt.size());
  std::smatch report;
  ASSERT_TRUE(std::regex_match(after, report,
                               std::regex("Runtime error 106 at \\$([0-9A-F]{8})\r\n"
                                          "  \\$([0-9A-F]{8})\r\n"
                                          "((  \\$[0-9A-F]{8}\r\n)*)"
                                          "\r\n")))
      << after;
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
std::string FrameDifference(const XConnection& x, Window window, int16_t zoom) {
  const int width = std::min(x.Width(window), kLastColumn + 1);
  const int height = std::min(x.Height(window), kLastRow + 1);
  const std::vector<Rgb> screen = x.ReadScreen(window, 0, 0, width, height);
  if (screen.size() != static_cast<size_t>(width) * height) return "screen not readable";
  long differences = 0;
  std::ostringstream first;
  for (int16_t py = 0; py < height; ++py) {
    for (int16_t px = 0; px < width; ++px) {
      const uint8_t colour = PositionUsed(px, py, 2)
                                 ? static_cast<uint8_t>(EscapeCount(MapPosition(px, py, zoom)))
                                 : 0;
      const Rgb got = screen[static_cast<size_t>(py) * width + px];
      if (got == PaletteColour(colour)) continue;
      if (differences++ == 0)
        first << "(" << px << "," << py << ") shows " << int{got.r} << "," << int{got.g} << ","
              << int{got.b} << " for colour " << int{colour};
    }
  }
  if (differences == 0) return "";
  return first.str() + " and " + std::to_string(differences - 1) + " more";
}

// One whole run: answer 2, the window opens maximized and shows frame 3 exactly
// in the palette's colours; the user closes it after frame 3, and the run still
// goes on to 100 report lines, its pauses, and status 0.
TEST(WineWindowTest, FullRunClosedByUserAfterFrameThree) {
  XConnection x;
  ASSERT_NE(x.display(), nullptr) << "no X server at DISPLAY";
  const auto start = Clock::now();
  Program program;
  ASSERT_TRUE(program.ReadUntil(StartsWithPrompt, kStart)) << program.output();
  EXPECT_EQ(x.FindByTitle(kTitle), None) << "no window before the answer";
  program.Type("2\r\n");

  Window window = None;
  ASSERT_TRUE(WaitUntil([&] { return (window = x.FindByTitle(kTitle)) != None; }, seconds(60)));
  // Windows maximizes the window at once; Wine then asks the window manager
  // to, and the X window takes its state and size a moment later.
  WaitUntil([&] {
    return x.HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           x.HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
           x.Width(window) >= kLastColumn + 1 && x.Height(window) >= kLastRow + 1;
  });
  EXPECT_TRUE(x.HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(x.HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_GE(x.Width(window), kLastColumn + 1);
  EXPECT_GE(x.Height(window), kLastRow + 1);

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
        return (difference = FrameDifference(x, window, 3)).empty() ||
               program.ReadUntil([](const std::string& out) { return ReportLines(out) >= 4; },
                                 std::chrono::milliseconds(50));
      },
      seconds(60));
  EXPECT_EQ(difference, "");

  x.RequestClose(window);
  EXPECT_TRUE(WaitUntil([&] { return x.FindByTitle(kTitle) == None; }))
      << "the window manager closed the window";

  EXPECT_EQ(program.Finish(kFullRun), 0);
  ASSERT_EQ(program.output().substr(0, kBannerAndPrompt.size()), kBannerAndPrompt);
  const std::string report = program.output().substr(kBannerAndPrompt.size());
  EXPECT_TRUE(std::regex_match(report, std::regex("(" + kReportLine + "){100}"))) << report;
  // One pause of a second after each of the 100 frames.
  EXPECT_GE(Clock::now() - start, seconds(100));
}

// Ctrl+C during a run ends it at once, as it ends a Windows console program,
// and not with the status of a complete run; the window has gone with it.
TEST(WineWindowTest, CtrlCEndsTheRunWithItsStatusAndTheWindow) {
  XConnection x;
  ASSERT_NE(x.display(), nullptr) << "no X server at DISPLAY";
  Program program;
  ASSERT_TRUE(program.ReadUntil(StartsWithPrompt, kStart)) << program.output();
  program.Type("2\r\n");
  ASSERT_TRUE(WaitUntil([&] { return x.FindByTitle(kTitle) != None; }, seconds(60)));
  const std::regex one_line(kReportLine);
  ASSERT_TRUE(program.ReadUntil(
      [&one_line](const std::string& out) {
        return std::regex_search(out.substr(kBannerAndPrompt.size()), one_line);
      },
      seconds(60)))
      << program.output();

  program.Interrupt();
  EXPECT_EQ(program.Finish(seconds(30)), kControlCExitSeen);
  EXPECT_EQ(x.FindByTitle(kTitle), None) << "the window outlived the program";
  EXPECT_LT(ReportLines(program.output()), 100);
}

}  // namespace
