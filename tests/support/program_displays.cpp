// What the tests of the real program against display servers share.
#include "tests/support/program_displays.h"

#include <stdlib.h>

#include <chrono>
#include <utility>

#include "tests/support/expected_frame.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"

using std::chrono::seconds;

const std::string kNotInGraphicsMode =
    "Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n";

Environment OnlyX(const std::string& display) {
  return {{"DISPLAY", display.c_str()},
          {"WAYLAND_DISPLAY", nullptr},
          {"SDL_VIDEODRIVER", nullptr},
          {"XDG_RUNTIME_DIR", nullptr}};
}

Environment OnlyWayland(const NestedWeston& weston) {
  return {{"DISPLAY", nullptr},
          {"WAYLAND_DISPLAY", weston.socket().c_str()},
          {"XDG_RUNTIME_DIR", weston.runtime_dir().c_str()},
          {"SDL_VIDEODRIVER", "wayland"}};
}

Environment OnlyWayland(const NestedWlroots& compositor) {
  return {{"DISPLAY", nullptr},
          {"WAYLAND_DISPLAY", compositor.socket().c_str()},
          {"XDG_RUNTIME_DIR", compositor.runtime_dir().c_str()},
          {"SDL_VIDEODRIVER", "wayland"}};
}

bool UseXServer(const PrivateXServer& x) {
  return !x.display().empty() && setenv("DISPLAY", x.display().c_str(), 1) == 0;
}

ProgramSetup AnsweringTwo(Environment environment) {
  ProgramSetup setup;
  setup.environment = std::move(environment);
  setup.input = "2\n";
  return setup;
}

std::function<bool(const std::string&)> HasReportLines(int count) {
  return [count](const std::string& out) { return ReportLines(out) >= count; };
}

std::pair<int, int> FindFrame(const Screen& screen, const std::vector<Rgb>& frame) {
  for (int oy = 0; oy + kHeight <= screen.height; ++oy) {
    for (int ox = 0; ox + kWidth <= screen.width; ++ox) {
      bool all = true;
      for (int y = 0; y < 40 && all; y += 3)
        for (int x = 0; x < 40 && all; x += 3)
          all = screen.at(ox + x, oy + y) == frame[static_cast<size_t>(y) * kWidth + x];
      if (all) return {ox, oy};
    }
  }
  return {-1, -1};
}

long Differences(const Screen& screen, const std::vector<Rgb>& frame, int ox, int oy) {
  return CompareScreen(
             kWidth, kHeight, [&](int x, int y) { return screen.at(ox + x, oy + y); },
             [&](int x, int y) { return frame[static_cast<size_t>(y) * kWidth + x]; })
      .pixels;
}

Screen ReadWholeScreen(const XConnection& x, int width, int height) {
  return {x.ReadScreen(x.Root(), 0, 0, width, height), width, height};
}

FrameOnScreen AwaitExactFrame(ProgramProcess& program, const XConnection& screen, int width,
                              int height, const std::function<Rgb(Rgb)>& shown) {
  FrameOnScreen found;
  for (int16_t zoom = 1; zoom <= 4 && found.differences != 0; ++zoom) {
    if (!program.ReadUntil(HasReportLines(zoom), seconds(60))) break;
    std::vector<Rgb> frame = ExpectedFrame(zoom);
    for (Rgb& colour : frame) colour = shown(colour);
    found.zoom = zoom;
    bool readable = true;
    WaitUntil(
        [&] {
          const Screen shown = ReadWholeScreen(screen, width, height);
          if (!(readable = shown.pixels.size() == static_cast<size_t>(width) * height)) return true;
          std::tie(found.x, found.y) = FindFrame(shown, frame);
          found.differences = found.x >= 0 ? Differences(shown, frame, found.x, found.y) : -1;
          return found.differences == 0 ||
                 program.ReadUntil(HasReportLines(zoom + 1), std::chrono::milliseconds(50));
        },
        seconds(60));
    if (!readable) break;
  }
  return found;
}
