// Full runs of the real program, about two minutes each with the pauses: as a
// Wayland client of Weston, cage and sway, with the window destroyed from
// outside, and with a compositor that stalls to the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/display_servers.h"
#include "tests/support/expected_frame.h"
#include "tests/support/program_displays.h"
#include "tests/support/program_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using std::chrono::seconds;

// wlroots' X11 back end opens its output as a 1024x768 window: made the size
// of the screen, the output follows it, once the compositor has taken the
// change. With no window manager, it is the screen's one top-level window.
void FillScreenWithOutput(const XConnection& screen, const NestedWlroots& compositor) {
  const std::vector<XWindowId> top_level = screen.TopLevelWindows();
  ASSERT_EQ(top_level.size(), 1u) << "top-level windows";
  screen.MoveResize(top_level[0], 0, 0, 1920, 1080);
  std::pair<int, int> size;
  EXPECT_TRUE(WaitUntil([&] {
    size = OutputSize(compositor.runtime_dir(), compositor.socket());
    return size == std::pair(1920, 1080);
  })) << "the output is "
      << size.first << "x" << size.second;
}

// The run goes on to its end: 100 report lines, status 0, and nothing on
// standard error.
void ExpectRunToItsEnd(ProgramProcess& program) {
  EXPECT_EQ(program.Finish(seconds(360)), 0);
  EXPECT_EQ(ReportLines(program.output()), 100);
  EXPECT_EQ(program.error(), "");
}

// A full run as a Wayland client with no X display: the frames reach the
// screen pixel for pixel, the title bar's close button closes the window, the
// run goes on to its end, and nothing is written to standard error.
TEST(WaylandTest, FullRunUnderWeston) {
  PrivateXServer x(1200);
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  setenv("DISPLAY", x.display().c_str(), 1);
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  // Weston draws the pointer: out of the frame's way, below Weston's window,
  // so that it enters the window on its way to the close button.
  screen.MovePointer(1919, 1199);

  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyWayland(weston)));

  const FrameOnScreen found = AwaitExactFrame(program, screen);
  ASSERT_GE(found.x, 0) << "frame not found on the screen" << program.output() << program.error();
  EXPECT_EQ(found.differences, 0) << "frame " << found.zoom << " at " << found.x << "," << found.y;
  const int ox = found.x, oy = found.y;
  const int16_t zoom = static_cast<int16_t>(found.zoom + 1);

  // The close button is the right-most one of the title bar, right above the
  // client area of the maximized window.
  const std::string click = "DISPLAY=" + x.display() + " xdotool mousemove " +
                            std::to_string(1920 - 12) + " " + std::to_string(oy - 12) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;
  EXPECT_TRUE(WaitUntil([&] {
    return Differences(ReadWholeScreen(screen), ExpectedFrame(static_cast<int16_t>(zoom - 1)), ox,
                       oy) > kWidth * kHeight / 2;
  })) << "the window is still on the screen";

  ExpectRunToItsEnd(program);
}

// A wlroots compositor, and what is checked once a frame has been found exact.
struct WlrootsCase {
  const char* compositor;
  bool tiled;       // the window is a tiled container bearing the entry's ID
  bool to_the_end;  // the run goes on to its end
};
void PrintTo(const WlrootsCase& c, std::ostream* os) { *os << c.compositor; }

class WlrootsTest : public ::testing::TestWithParam<WlrootsCase> {};

// Under wlroots compositors, whose X11 back end's output fills the screen:
// cage answers the request for server-side decorations with client-side ones
// and shows its one window full-screen, where the run goes on to its end;
// sway tiles the window and never marks it maximized, and finds its icon by
// the window's app_id, the desktop entry's ID. Either way the frames are
// exact.
TEST_P(WlrootsTest, FramesAreExact) {
  const WlrootsCase& c = GetParam();
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWlroots compositor(x.display(), c.compositor);
  ASSERT_TRUE(compositor.running()) << compositor.Log();
  setenv("DISPLAY", x.display().c_str(), 1);
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  FillScreenWithOutput(screen, compositor);

  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyWayland(compositor)));
  const FrameOnScreen found = AwaitExactFrame(program, screen);
  ASSERT_GE(found.x, 0) << "frame not found on the screen\n" << compositor.Log() << program.error();
  EXPECT_EQ(found.differences, 0) << "frame " << found.zoom << " at " << found.x << "," << found.y;

  if (c.tiled) {
    // In sway's tree the window is a tiled container ("con"), not a floating
    // one.
    const std::string tree = compositor.Run("swaymsg -r -t get_tree");
    const size_t app = tree.find("\"app_id\": \"" TESMIROV_APP_ID "\"");
    ASSERT_NE(app, std::string::npos) << tree;
    const size_t type = tree.rfind("\"type\": \"", app);
    ASSERT_NE(type, std::string::npos) << tree;
    const std::string tiled = "\"type\": \"con\"";
    EXPECT_EQ(tree.compare(type, tiled.size(), tiled), 0) << tree.substr(type, 40);
  }
  if (c.to_the_end) ExpectRunToItsEnd(program);
}

INSTANTIATE_TEST_SUITE_P(Compositors, WlrootsTest,
                         ::testing::Values(WlrootsCase{"cage", false, true},
                                           WlrootsCase{"sway", true, false}),
                         [](const ::testing::TestParamInfo<WlrootsCase>& info) {
                           return std::string(info.param.compositor);
                         });

// Another X client destroys the window after frame 2 (`xdotool windowclose`,
// XDestroyWindow): it counts as closed by the user, the run goes on unseen to
// its end, and ends with status 0.
TEST(FullRunTest, WindowDestroyedFromOutside) {
  PrivateXServer x;
  ASSERT_TRUE(UseXServer(x));
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyX(x.display())));
  ASSERT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
      << program.output() << program.error();
  const XWindowId window = screen.FindByTitle(kProgramWindowTitle);
  ASSERT_NE(window, kNoWindow);
  const std::string close =
      "DISPLAY=" + x.display() + " xdotool windowclose " + std::to_string(window);
  ASSERT_EQ(std::system(close.c_str()), 0) << close;
  EXPECT_TRUE(WaitUntil([&] { return screen.FindByTitle(kProgramWindowTitle) == kNoWindow; }));
  ExpectRunToItsEnd(program);
}

// Weston stops answering after frame 2 (it is stopped) and stays so to the
// end of the run, more than a minute and a half: the program's thread goes on
// drawing, reporting and pausing, CloseGraph returns once the compositor has
// had its time to answer, and the run ends with status 0.
TEST(FullRunTest, CompositorStallsToTheEnd) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyWayland(weston)));
  ASSERT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
      << program.output() << program.error();
  weston.Stop();
  ExpectRunToItsEnd(program);
}

}  // namespace
