// The Graph window on a real X server with a window manager, seen from outside:
// its title and size, the colours that reach the screen, repainting, and the
// ways it closes: through the window manager, destroyed by another client, and
// by CloseGraph.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"
#include "platform/graph/palette.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

class GraphX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(x_.display(), nullptr) << "no X server at DISPLAY";
    UseMemoryGraph(0, 0);
    unsetenv("SDL_VIDEODRIVER");
    int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(driver, kWindowDriver);
    ASSERT_EQ(GraphResult(), kGrOk);
    window_ = x_.FindByTitle(kProgramWindowTitle);
    ASSERT_NE(window_, kNoWindow) << "no window titled " << kProgramWindowTitle;
  }
  void TearDown() override { CloseGraph(); }

  int Width() const { return GetMaxX() + 1; }
  int Height() const { return GetMaxY() + 1; }

  // Compares the screen over the window with the surface's colours; returns ""
  // when they agree, else the first difference and how many there are.
  std::string ScreenDifference() const {
    return ScreenDifferenceText(x_.ReadScreen(window_, 0, 0, Width(), Height()), Width(), Height(),
                                [](int x, int y) { return GetPixel(x, y); });
  }

  // Waits until the screen shows the surface; returns the last difference.
  std::string AwaitScreen() const {
    std::string difference;
    WaitUntil([&] { return (difference = ScreenDifference()).empty(); });
    return difference;
  }

  XConnection x_;
  XWindowId window_ = kNoWindow;
};

TEST_F(GraphX11Test, OpensMaximizedWithTheClientAreaAsABlackSurface) {
  EXPECT_TRUE(x_.HasState(window_, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(x_.HasState(window_, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  EXPECT_EQ(x_.Width(window_), Width());
  EXPECT_EQ(x_.Height(window_), Height());
  EXPECT_GE(Width(), kLastColumn + 1);
  EXPECT_GE(Height(), kLastRow + 1);
  // Painted before InitGraph returned: no waiting here.
  EXPECT_EQ(ScreenDifference(), "");
}

TEST_F(GraphX11Test, ScreenShowsThePaletteColoursWherePlotted) {
  for (int colour = 0; colour < 256; ++colour) {
    for (int dx = 0; dx < 3; ++dx)
      for (int dy = 0; dy < 3; ++dy)
        PutPixel(static_cast<int16_t>(10 + colour % 32 * 5 + dx),
                 static_cast<int16_t>(10 + colour / 32 * 5 + dy), static_cast<uint16_t>(colour));
  }
  const int16_t max_x = static_cast<int16_t>(GetMaxX()), max_y = static_cast<int16_t>(GetMaxY());
  PutPixel(0, 0, 15);
  PutPixel(kLastColumn, kLastRow, 30);
  PutPixel(max_x, max_y, 14);
  PutPixel(-1, 5, 15);
  PutPixel(5, -1, 15);
  PutPixel(static_cast<int16_t>(max_x + 1), 5, 15);
  PutPixel(5, static_cast<int16_t>(max_y + 1), 15);
  EXPECT_EQ(AwaitScreen(), "");

  const struct {
    int16_t x, y;
    Rgb want;
  } kCases[] = {
      {0, 0, {252, 252, 252}},
      {kLastColumn, kLastRow, {224, 224, 224}},
      {max_x, max_y, {252, 252, 84}},
      {10 + 1 * 5, 10, {0, 0, 168}},
      {10 + 16 * 5, 10, {0, 0, 0}},
      {10 + 30 % 32 * 5, 10, {224, 224, 224}},
      {5, 5, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const Rgb got = x_.ReadScreen(window_, c.x, c.y, 1, 1).at(0);
    EXPECT_EQ(got, c.want) << c.x << "," << c.y << ": " << int{got.r} << "," << int{got.g} << ","
                           << int{got.b};
  }

  RenderFrame(10, 2);
  EXPECT_EQ(AwaitScreen(), "") << "after frame 10 in mode 2";
}

TEST_F(GraphX11Test, RepaintsEverythingAfterMinimiseAndRestore) {
  RenderFrame(10, 2);
  ASSERT_EQ(AwaitScreen(), "");
  x_.Minimise(window_);
  ASSERT_TRUE(WaitUntil([&] { return !x_.Viewable(window_); })) << "not minimised";
  // Drawn while nothing of the window is on screen: only a repaint shows it.
  RenderFrame(20, 2);
  x_.Restore(window_);
  ASSERT_TRUE(WaitUntil([&] { return x_.Viewable(window_); })) << "not restored";
  EXPECT_EQ(AwaitScreen(), "");
}

TEST_F(GraphX11Test, CloseRequestFromTheWindowManagerClosesTheWindow) {
  PutPixel(10, 10, 14);
  ASSERT_EQ(AwaitScreen(), "");
  x_.RequestClose(window_);
  EXPECT_TRUE(WaitUntil([&] { return x_.FindByTitle(kProgramWindowTitle) == kNoWindow; }))
      << "still open";
  PutPixel(20, 20, 15);
  EXPECT_EQ(GetPixel(20, 20), 0);
  EXPECT_EQ(GetPixel(10, 10), 14);
  CloseGraph();
  EXPECT_EQ(GraphResult(), kGrOk);
}

// Another client destroys the window (XDestroyWindow, as `xdotool
// windowclose` does): it counts as closed by the user, pixels are discarded,
// and CloseGraph returns, although no message can reach the window any more.
TEST_F(GraphX11Test, WindowDestroyedFromOutsideCountsAsClosed) {
  PutPixel(10, 10, 14);
  ASSERT_EQ(AwaitScreen(), "");
  x_.Destroy(window_);
  int16_t y = 0;
  EXPECT_TRUE(WaitUntil([&] {
    PutPixel(20, ++y, 9);
    return GetPixel(20, y) == 0;
  })) << "the window thread never took the destruction";
  EXPECT_EQ(GetPixel(10, 10), 14);
  // Closing waits for the window thread: with its wake-up lost, for ever.
  std::packaged_task<void()> close([] { CloseGraph(); });
  std::future<void> closed = close.get_future();
  std::thread closing(std::move(close));
  if (closed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "CloseGraph did not return";
    std::fflush(stdout);
    std::_Exit(1);
  }
  closing.join();
  EXPECT_EQ(GraphResult(), kGrOk);
}

TEST_F(GraphX11Test, CloseGraphReturnsOnceTheWindowHasGone) {
  CloseGraph();
  EXPECT_EQ(GraphResult(), kGrOk);
  EXPECT_EQ(x_.FindByTitle(kProgramWindowTitle), kNoWindow);
}

}  // namespace
