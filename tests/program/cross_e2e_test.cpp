// The program cross-built for another CPU (scripts/test-arch.sh), under
// qemu-user with that architecture's sysroot, driven through pipes from this
// machine's side against the X server and window manager the test command
// starts. Its frames are compared with the ones this machine's own build
// draws: the two must agree pixel for pixel, on a big-endian CPU too, whose
// client draws into the server's images in the server's byte order.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fractal/frame_raster.h"
#include "tests/support/banner_text.h"
#include "tests/support/expected_frame.h"
#include "tests/support/program_process.h"
#include "tests/support/program_reports.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using std::chrono::seconds;

constexpr int kWidth = kLastColumn + 1;
constexpr int kHeight = kLastRow + 1;

// The program under qemu, as on a desktop whose display is the X server.
ProgramSetup UnderQemu(const std::string& input) {
  ProgramSetup setup;
  setup.launcher = {TESMIROV_CROSS_QEMU, "-L", TESMIROV_CROSS_ROOT};
  setup.input = input;
  setup.environment = {{"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
  return setup;
}

// The source line of an address in the report: an offset into the executable.
std::string SourceLine(const std::string& address) {
  return CommandOutput(TESMIROV_CROSS_ADDR2LINE " -e " TESMIROV_CROSS_PROGRAM " 0x" + address);
}

// An unreadable answer: the banner and prompt bytes as on x86-64, then the
// run-time error report, its addresses in the program's own source from the
// failing read in the driver back to main, and status 106.
TEST(CrossProgramTest, UnreadableAnswer) {
  ProgramProcess program(TESMIROV_CROSS_PROGRAM, UnderQemu("abc\n"));
  EXPECT_EQ(program.Finish(seconds(60)), 106) << program.error();
  ASSERT_EQ(program.output().substr(0, kBannerAndPrompt.size()), kBannerAndPrompt);

  const std::string after = program.output().substr(kBannerAndPrompt.size());
  std::smatch report;
  ASSERT_TRUE(std::regex_match(after, report, std::regex(RuntimeErrorReport(106)))) << after;
  ExpectTraceFromDriverToMain(report, SourceLine);
}

// Answer 2: the window opens and shows frame 1 exactly, in the palette's
// colours, as this machine's build draws it. Under qemu the later frames take
// seconds each, more the deeper the zoom: the run is ended there.
TEST(CrossWindowTest, FrameOneOnTheScreen) {
  XConnection x;
  ASSERT_NE(x.display(), nullptr) << "no X server at DISPLAY";
  const std::vector<Rgb> expected = ExpectedFrame(1);
  ProgramProcess program(TESMIROV_CROSS_PROGRAM, UnderQemu("2\n"));

  // Frame 2 starts a second after frame 1's line: the screen is read in between.
  ASSERT_TRUE(
      program.ReadUntil([](const std::string& out) { return ReportLines(out) >= 1; }, seconds(300)))
      << program.output() << program.error();
  const XWindowId window = x.FindByTitle(kProgramWindowTitle);
  ASSERT_NE(window, kNoWindow);
  ASSERT_EQ(program.output().substr(0, kBannerAndPrompt.size()), kBannerAndPrompt);
  EXPECT_TRUE(
      std::regex_match(program.output().substr(kBannerAndPrompt.size()), std::regex(kReportLine)))
      << program.output();
  ASSERT_GE(x.Width(window), kLastColumn + 1);
  ASSERT_GE(x.Height(window), kLastRow + 1);

  // Read until it shows exactly, or frame 2 is drawn over it.
  std::string difference;
  WaitUntil(
      [&] {
        difference = ScreenDifferenceText(
            x.ReadScreen(window, 0, 0, kWidth, kHeight), kWidth, kHeight,
            [&](int px, int py) { return expected[static_cast<size_t>(py) * kWidth + px]; });
        return difference.empty() ||
               program.ReadUntil([](const std::string& out) { return ReportLines(out) >= 2; },
                                 std::chrono::milliseconds(50));
      },
      seconds(60));
  EXPECT_EQ(difference, "");
}

}  // namespace
