// The Graph window without a display: SDL's virtual drivers, the user's close,
// signals, and the failure path when there is nothing to show a window on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/graph/graph.h"
#include "tests/support/wait_until.h"

namespace {

void UseDriver(const char* driver) {
  UseMemoryGraph(0, 0);
  if (driver != nullptr)
    setenv("SDL_VIDEODRIVER", driver, 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

void OpenGraph(int16_t& driver) {
  int16_t mode = 0;
  driver = kDetect;
  InitGraph(driver, mode, "");
}

class GraphWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    UseDriver("dummy");
  }
  void TearDown() override { CloseGraph(); }
};

TEST_F(GraphWindowTest, VirtualDriversAskedForByNameOpenABlackSurface) {
  for (const char* name : {"dummy", "offscreen"}) {
    UseDriver(name);
    int16_t driver;
    OpenGraph(driver);
    EXPECT_EQ(driver, kWindowDriver) << name;
    EXPECT_EQ(GraphResult(), kGrOk) << name;
    ASSERT_GT(GetMaxX(), 0) << name;
    ASSERT_GT(GetMaxY(), 0) << name;
    int lit = 0;
    for (int x = 0; x <= GetMaxX(); ++x)
      for (int y = 0; y <= GetMaxY(); ++y) lit += GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 0) << name;
    CloseGraph();
    EXPECT_EQ(GraphResult(), kGrOk) << name;
    EXPECT_EQ(GetMaxX(), -1) << name;
  }
}

TEST_F(GraphWindowTest, PixelsInsideAreKeptAndOutsideDiscarded) {
  int16_t driver;
  OpenGraph(driver);
  ASSERT_EQ(driver, kWindowDriver);
  const int max_x = GetMaxX(), max_y = GetMaxY();
  const struct {
    int x, y;
    uint16_t colour;
    uint16_t want;  // what GetPixel then reads at (x, y)
  } kCases[] = {
      {0, 0, 1, 1},   {max_x, 0, 15, 15},   {0, max_y, 30, 30},     {max_x, max_y, 255, 255},
      {7, 9, 16, 16}, {7, 9, 3, 3},         {300, 200, 256 + 4, 4}, {-1, 0, 5, 0},
      {0, -1, 5, 0},  {max_x + 1, 0, 5, 0}, {0, max_y + 1, 5, 0},   {32767, 32767, 5, 0},
  };
  for (const auto& c : kCases) {
    PutPixel(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.colour);
    EXPECT_EQ(GetPixel(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)), c.want)
        << c.x << "," << c.y << " colour " << c.colour;
  }
}

TEST_F(GraphWindowTest, AfterTheUserClosesTheWindowPixelsAreDiscarded) {
  int16_t driver;
  OpenGraph(driver);
  ASSERT_EQ(driver, kWindowDriver);
  PutPixel(10, 10, 14);
  ASSERT_EQ(GetPixel(10, 10), 14);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  int16_t y = 0;
  ASSERT_TRUE(WaitUntil([&] {
    PutPixel(20, ++y, 9);
    return GetPixel(20, y) == 0;
  })) << "the window thread never took the close";
  for (int16_t x = 0; x < 50; ++x) PutPixel(x, 100, 12);
  for (int16_t x = 0; x < 50; ++x) EXPECT_EQ(GetPixel(x, 100), 0) << x;
  EXPECT_EQ(GetPixel(10, 10), 14);
  CloseGraph();
  EXPECT_EQ(GraphResult(), kGrOk);
}

TEST_F(GraphWindowTest, SignalsAreLeftToTheProgram) {
  for (const int signal : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          int16_t driver;
          OpenGraph(driver);
          std::raise(signal);
          std::exit(0);
        },
        ::testing::KilledBySignal(signal), "")
        << signal;
  }
}

// With no display at all, and where SDL could offer only a driver that shows
// nothing, the user is told on standard error, with the cause, and InitGraph
// fails.
TEST_F(GraphWindowTest, NoDisplayFailsWithTheMessageOnStandardError) {
  const struct {
    const char* display;  // nullptr: unset
    const char* cause;
  } kCases[] = {{nullptr, "no display to show it on: DISPLAY and WAYLAND_DISPLAY are unset"},
                {":9999", "the X display :9999 cannot be opened"}};
  for (const auto& c : kCases) {
    UseDriver(nullptr);
    unsetenv("WAYLAND_DISPLAY");
    if (c.display != nullptr)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    const std::string name = c.display ? c.display : "(unset)";
    ::testing::internal::CaptureStderr();
    int16_t driver;
    OpenGraph(driver);
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver, kGrNotDetected) << name;
    EXPECT_EQ(GraphResult(), kGrNotDetected) << name;
    EXPECT_EQ(GetMaxX(), -1) << name;
    EXPECT_EQ(error, std::string("Window creation failed\nGraph window: ") + c.cause + "\n")
        << name;
  }
}

TEST_F(GraphWindowTest, FirstPixelWithoutAWindowEndsTheProcess) {
  UseDriver(nullptr);
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        int16_t driver;
        OpenGraph(driver);
        PutPixel(0, 0, 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^Window creation failed\nGraph window: no display to show it on: DISPLAY and "
      "WAYLAND_DISPLAY are unset\nError: Not in graphics mode \\(use InitGraph and test "
      "GraphResult afterwards\\)\n$");
}

}  // namespace
