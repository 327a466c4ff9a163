// What the tests that run the real program against display servers share:
// the environments they give it, what it says where the window cannot be
// made, and its frames found on a screen read back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fractal/frame_raster.h"
#include "platform/graph/palette.h"
#include "tests/support/display_servers.h"
#include "tests/support/program_process.h"
#include "tests/support/x_window.h"

// Standard error's line at the first pixel drawn without a window.
extern const std::string kNotInGraphicsMode;

// An environment for the program: name and value, or nullptr to unset it.
using Environment = std::vector<std::pair<std::string, const char*>>;

// The environment of a user whose only display is the X server `display`.
Environment OnlyX(const std::string& display);

// The environment of a user whose only display is `weston`, or a wlroots
// compositor.
Environment OnlyWayland(const NestedWeston& weston);
Environment OnlyWayland(const NestedWlroots& compositor);

// Makes `x` the X server of the test's own X clients (XConnection, xdotool):
// false where it did not start.
bool UseXServer(const PrivateXServer& x);

// A run in `environment` whose answer is 2: one pixel in sixteen, the quickest.
ProgramSetup AnsweringTwo(Environment environment);

// Whether standard output holds `count` timing report lines.
std::function<bool(const std::string&)> HasReportLines(int count);

// The frame's size in pixels.
inline constexpr int kWidth = kLastColumn + 1;
inline constexpr int kHeight = kLastRow + 1;

// A screen read back, row by row.
struct Screen {
  std::vector<Rgb> pixels;
  int width = 1920, height = 1080;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Where on `screen` the frame's top-left corner is, or {-1, -1}.
std::pair<int, int> FindFrame(const Screen& screen, const std::vector<Rgb>& frame);

// How many of the frame's pixels differ from the screen's with its top-left
// corner at (ox, oy).
long Differences(const Screen& screen, const std::vector<Rgb>& frame, int ox, int oy);

Screen ReadWholeScreen(const XConnection& x, int width = 1920, int height = 1080);

// Reads the screen after each of frames 1..4 until one is shown exactly: each
// frame is looked for from its report line until the next one's, so that a
// frame still on its way to the screen is waited for, and one that never
// shows exactly is caught at the next.
// Returns where the frame is ({-1, -1} when never found), and how many of its
// pixels differed the last time.
struct FrameOnScreen {
  int x = -1, y = -1;
  long differences = -1;
  int16_t zoom = 0;
};
// `shown` makes each of the frame's colours the one the screen shows for it.
FrameOnScreen AwaitExactFrame(
    ProgramProcess& program, const XConnection& screen, int width = 1920, int height = 1080,
    const std::function<Rgb(Rgb)>& shown = [](Rgb colour) { return colour; });
