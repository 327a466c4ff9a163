// The Graph window as a Wayland client of a Weston of the test's own, nested
// in an X server of its own, seen from outside on that X server's screen: the
// client area it fills, the colours that reach the screen, repainting after
// another window covered it, and CloseGraph.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"
#include "platform/graph/palette.h"
#include "tests/support/display_servers.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Opens the Graph window as a Wayland client of `weston`, with no X display
// for it to fall back on.
void OpenWindowUnder(const NestedWeston& weston) {
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "wayland", 1);
  setenv("WAYLAND_DISPLAY", weston.socket().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", weston.runtime_dir().c_str(), 1);
  UseMemoryGraph(0, 0);
  int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
  ASSERT_EQ(driver, kWindowDriver);
  ASSERT_EQ(GraphResult(), kGrOk);
}

class GraphWaylandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x_server_ = new PrivateXServer;
    if (x_server_->display().empty()) return;
    weston_ = new NestedWeston(x_server_->display());
  }
  static void TearDownTestSuite() {
    delete weston_;
    delete x_server_;
    weston_ = nullptr;
    x_server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(x_server_->display(), "") << "Xvfb did not start";
    ASSERT_TRUE(weston_->running()) << weston_->Log();
    setenv("DISPLAY", x_server_->display().c_str(), 1);
    screen_ = std::make_unique<XConnection>();
    ASSERT_NE(screen_->display(), nullptr);
    root_ = screen_->Root();
    // Weston draws the pointer: onto its panel, out of the window's way.
    screen_->MovePointer(kScreenWidth / 2, 10);

    ASSERT_NO_FATAL_FAILURE(OpenWindowUnder(*weston_));
  }
  void TearDown() override { CloseGraph(); }

  int Width() const { return GetMaxX() + 1; }
  int Height() const { return GetMaxY() + 1; }
  // The maximized window's client area ends at the screen's bottom edge.
  int Top() const { return kScreenHeight - Height(); }

  // Compares the screen over the client area with the surface's colours;
  // returns "" when they agree, else the first difference and how many there are.
  std::string ScreenDifference() const {
    return ScreenDifferenceText(screen_->ReadScreen(root_, 0, Top(), Width(), Height()), Width(),
                                Height(), [](int x, int y) { return GetPixel(x, y); });
  }

  std::string AwaitScreen() const {
    std::string difference;
    WaitUntil([&] { return (difference = ScreenDifference()).empty(); });
    return difference;
  }

  static PrivateXServer* x_server_;
  static NestedWeston* weston_;
  std::unique_ptr<XConnection> screen_;
  XWindowId root_ = kNoWindow;
};

PrivateXServer* GraphWaylandTest::x_server_ = nullptr;
NestedWeston* GraphWaylandTest::weston_ = nullptr;

// The surface is the client area Weston configures for a maximized window:
// the screen's width, and from below the title bar down to the screen's
// bottom edge. Its corners reach the screen there.
TEST_F(GraphWaylandTest, SurfaceIsTheMaximizedClientArea) {
  EXPECT_EQ(Width(), kScreenWidth);
  EXPECT_GE(Height(), kLastRow + 1);
  EXPECT_LT(Height(), kScreenHeight) << "room for Weston's panel and the title bar";
  const int16_t max_x = static_cast<int16_t>(GetMaxX()), max_y = static_cast<int16_t>(GetMaxY());
  PutPixel(0, 0, 15);
  PutPixel(max_x, max_y, 14);
  EXPECT_EQ(AwaitScreen(), "");
  const struct {
    int x, y;
    Rgb want;
  } kCases[] = {
      {0, Top(), {252, 252, 252}},
      {kScreenWidth - 1, kScreenHeight - 1, {252, 252, 84}},
  };
  for (const auto& c : kCases) {
    const Rgb got = screen_->ReadScreen(root_, c.x, c.y, 1, 1).at(0);
    EXPECT_EQ(got, c.want) << c.x << "," << c.y;
  }
}

TEST_F(GraphWaylandTest, ScreenShowsThePaletteColoursWherePlotted) {
  for (int colour = 0; colour < 256; ++colour) {
    for (int dx = 0; dx < 3; ++dx)
      for (int dy = 0; dy < 3; ++dy)
        PutPixel(static_cast<int16_t>(10 + colour % 32 * 5 + dx),
                 static_cast<int16_t>(10 + colour / 32 * 5 + dy), static_cast<uint16_t>(colour));
  }
  EXPECT_EQ(AwaitScreen(), "");
  RenderFrame(10, 2);
  EXPECT_EQ(AwaitScreen(), "") << "after frame 10 in mode 2";
}

// Another client's window on top, drawn under while covered, then gone:
// the screen shows everything drawn.
TEST_F(GraphWaylandTest, ShowsEverythingAfterAnotherWindowCoveredIt) {
  RenderFrame(10, 2);
  ASSERT_EQ(AwaitScreen(), "");
  const pid_t cover = fork();
  if (cover == 0) {
    execlp("weston-simple-shm", "weston-simple-shm", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(cover, 0);
  EXPECT_TRUE(WaitUntil([&] { return !ScreenDifference().empty(); })) << "not covered";
  RenderFrame(20, 2);
  kill(cover, SIGTERM);
  waitpid(cover, nullptr, 0);
  EXPECT_EQ(AwaitScreen(), "");
}

// The compositor shows its next frame without the window.
TEST_F(GraphWaylandTest, CloseGraphTakesTheWindowAway) {
  const int top = Top();
  const int16_t max_x = static_cast<int16_t>(GetMaxX());
  for (int16_t x = 0; x <= max_x; ++x) PutPixel(x, 0, 14);
  ASSERT_EQ(AwaitScreen(), "");
  CloseGraph();
  EXPECT_EQ(GraphResult(), kGrOk);
  int yellow = -1;
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<Rgb> row = screen_->ReadScreen(root_, 0, top, kScreenWidth, 1);
    yellow = 0;
    for (const Rgb& pixel : row) yellow += pixel == Rgb{252, 252, 84};
    return yellow == 0;
  })) << yellow
      << " pixels of the row still on the screen";
}

// What reaches standard error while `call` runs.
template <class Call>
std::string StandardErrorOf(Call call) {
  char path[] = "/tmp/tesmirov-stderr-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return "(no temporary file)";
  unlink(path);
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  call();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char chunk[512];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(n));
  }
  close(file);
  return text;
}

// Without libdecor's plugins the window opens undecorated, and libdecor's
// word on it stays off standard error unless TESMIROV_WAYLAND_DEBUG asks.
TEST_F(GraphWaylandTest, LibdecorWithoutPluginsKeepsStandardErrorClean) {
  CloseGraph();
  char empty[] = "/tmp/tesmirov-no-plugins-XXXXXX";
  ASSERT_NE(mkdtemp(empty), nullptr);
  setenv("LIBDECOR_PLUGIN_DIR", empty, 1);
  const struct {
    bool debug;
    const char* want;
  } kCases[] = {{false, ""},
                {true, "libdecor: No plugins found, falling back on no decorations\n"}};
  for (const auto& c : kCases) {
    if (c.debug) setenv("TESMIROV_WAYLAND_DEBUG", "1", 1);
    const std::string text = StandardErrorOf([&] { OpenWindowUnder(*weston_); });
    unsetenv("TESMIROV_WAYLAND_DEBUG");
    EXPECT_EQ(GraphResult(), kGrOk);
    EXPECT_EQ(text, c.want) << "debug " << c.debug;
    // The window works, undecorated: its far corner reaches the screen's.
    PutPixel(static_cast<int16_t>(GetMaxX()), static_cast<int16_t>(GetMaxY()), 14);
    EXPECT_TRUE(WaitUntil([&] {
      return screen_->ReadScreen(root_, kScreenWidth - 1, kScreenHeight - 1, 1, 1).at(0) ==
             Rgb{252, 252, 84};
    })) << "debug "
        << c.debug;
    CloseGraph();
  }
  unsetenv("LIBDECOR_PLUGIN_DIR");
  rmdir(empty);
}

// The window's buffers are made once, at the size the compositor gives it:
// the protocol as the client library logs it (WAYLAND_DEBUG) shows one pool
// and its two buffers from the start of the window to its end.
TEST_F(GraphWaylandTest, BuffersAreMadeOnce) {
  CloseGraph();
  setenv("WAYLAND_DEBUG", "client", 1);
  int width = 0, height = 0;
  const std::string log = StandardErrorOf([&] {
    OpenWindowUnder(*weston_);
    width = Width();
    height = Height();
    CloseGraph();
  });
  unsetenv("WAYLAND_DEBUG");
  // Ours among the pools (libdecor's decorations have theirs): two buffers
  // of the window's size.
  const std::string ours = ", " + std::to_string(width * height * 4 * 2) + ")";
  int pools = 0;
  for (size_t at = log.find(".create_pool("); at != std::string::npos;
       at = log.find(".create_pool(", at + 1)) {
    const size_t end = log.find('\n', at);
    if (log.compare(log.rfind(')', end) - ours.size() + 1, ours.size(), ours) == 0) ++pools;
  }
  EXPECT_EQ(pools, 1) << "pools of " << width << "x" << height << " buffers";
}

// On an output of scale 2 (1920x1080 logical pixels, 3840x2160 device pixels)
// the surface is the maximized client area in device pixels, and each of its
// pixels is one pixel on the screen, sharp: a frame reaches the screen exactly.
TEST(GraphWaylandScaledTest, DrawsAtDevicePixels) {
  PrivateXServer x_server(2160, 3840);
  ASSERT_NE(x_server.display(), "") << "Xvfb did not start";
  NestedWeston weston(x_server.display(), 2);
  ASSERT_TRUE(weston.running()) << weston.Log();
  setenv("DISPLAY", x_server.display().c_str(), 1);
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  const XWindowId root = screen.Root();
  screen.MovePointer(1920, 10);

  ASSERT_NO_FATAL_FAILURE(OpenWindowUnder(weston));
  const int width = GetMaxX() + 1, height = GetMaxY() + 1;
  EXPECT_EQ(width, 3840);
  EXPECT_GT(height, 1800) << "the maximized window, in device pixels";
  EXPECT_LT(height, 2160) << "room for Weston's panel and the title bar";

  RenderFrame(1, 2);
  // Single pixels of their own colour at the edges, as an upscaled picture
  // would smear them.
  PutPixel(0, 300, 15);
  PutPixel(static_cast<int16_t>(width - 1), 300, 14);
  // Weston 10 at scale 2 maximizes the window to the output's full height, at
  // the top of the screen or below its panel: where the client area starts is
  // found from the frame, and the rows under the panel or below the screen are
  // left out.
  constexpr int kBelowPanel = 128;
  auto row_matches = [&](const std::vector<Rgb>& shown, int top, int y) {
    for (int x = 0; x < width; x += 7)
      if (!(shown[static_cast<size_t>(top + y) * 3840 + x] ==
            PaletteColour(static_cast<uint8_t>(GetPixel(x, y)))))
        return false;
    return true;
  };
  long differences = -1;
  std::string first;
  WaitUntil(
      [&] {
        const std::vector<Rgb> shown = screen.ReadScreen(root, 0, 0, 3840, 2160);
        if (shown.size() != 3840u * 2160u) return false;
        int top = 0;
        while (top + 700 < 2160 && !(row_matches(shown, top, 300) && row_matches(shown, top, 700)))
          ++top;
        if (top + 700 >= 2160) {
          first = "the frame is not on the screen";
          return false;
        }
        const ScreenDifference difference = CompareScreen(
            width, std::min(height, 2160 - top),
            [&](int x, int y) { return shown[static_cast<size_t>(top + y) * 3840 + x]; },
            [](int x, int y) { return GetPixel(x, y); }, std::max(0, kBelowPanel - top));
        differences = difference.pixels;
        first = difference.first;
        return differences == 0;
      },
      std::chrono::seconds(30));
  EXPECT_EQ(differences, 0) << "pixels that differ from the surface; first: " << first;
  CloseGraph();
}

}  // namespace
