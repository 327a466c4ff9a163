// The real program in the Wayland sessions of GNOME and KDE (mutter, KWin),
// nested in an X server of the test's own, which name an X display too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/display_servers.h"
#include "tests/support/program_displays.h"
#include "tests/support/program_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using std::chrono::seconds;

struct DesktopCase {
  Desktop desktop;
  int scale;
  const char* name;
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class WaylandSessionTest : public ::testing::TestWithParam<DesktopCase> {};

// A Wayland session of GNOME or KDE names both the compositor and its
// Xwayland, and no SDL_VIDEODRIVER: the window is the compositor's own client,
// its frames exact at device pixels (through Xwayland, KWin at scale 2 would
// show each raster position as a block of 2x2), and there is no window of ours
// on the Xwayland. SDL_VIDEODRIVER=x11 still takes the Xwayland: the check
// sees a window there.
TEST_P(WaylandSessionTest, DrawsAsTheCompositorsClient) {
  const DesktopCase& c = GetParam();
  const int width = 1920 * c.scale, height = 1080 * c.scale;
  // Room below the compositor's window for the pointer, out of its way.
  PrivateXServer x(height + 100, width);
  ASSERT_TRUE(UseXServer(x));
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  screen.MovePointer(width - 1, height + 99);
  NestedDesktop desktop(x.display(), c.desktop, c.scale);
  ASSERT_TRUE(desktop.running()) << desktop.Log();
  const std::string session_x = desktop.Session("DISPLAY");
  const std::string authority = desktop.Session("XAUTHORITY");
  const std::string wayland = desktop.Session("WAYLAND_DISPLAY");
  const std::string runtime_dir = desktop.Session("XDG_RUNTIME_DIR");
  const auto session = [&](const char* driver) -> std::vector<std::pair<std::string, const char*>> {
    return {{"DISPLAY", session_x.c_str()},
            {"XAUTHORITY", authority.empty() ? nullptr : authority.c_str()},
            {"WAYLAND_DISPLAY", wayland.c_str()},
            {"WAYLAND_SOCKET", nullptr},
            {"XDG_RUNTIME_DIR", runtime_dir.c_str()},
            {"SDL_VIDEODRIVER", driver}};
  };
  // The session's Xwayland, as its X clients reach it.
  if (authority.empty())
    unsetenv("XAUTHORITY");
  else
    setenv("XAUTHORITY", authority.c_str(), 1);
  setenv("DISPLAY", session_x.c_str(), 1);
  XConnection xwayland;
  ASSERT_NE(xwayland.display(), nullptr) << session_x;

  {
    ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(session(nullptr)));
    const FrameOnScreen found = AwaitExactFrame(program, screen, width, height);
    ASSERT_GE(found.x, 0) << "frame not found on the screen\n"
                          << desktop.Log() << program.output() << program.error();
    EXPECT_EQ(found.differences, 0)
        << "frame " << found.zoom << " at " << found.x << "," << found.y;
    EXPECT_EQ(xwayland.FindByTitle(kProgramWindowTitle), kNoWindow);
    EXPECT_EQ(program.error(), "");
  }
  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(session("x11")));
  EXPECT_TRUE(WaitUntil([&] { return xwayland.FindByTitle(kProgramWindowTitle) != kNoWindow; },
                        seconds(60)))
      << "no window on " << session_x << program.output() << program.error();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandSessionTest,
                         ::testing::Values(DesktopCase{Desktop::kGnome, 1, "mutter"},
                                           DesktopCase{Desktop::kKde, 1, "KWin"},
                                           DesktopCase{Desktop::kKde, 2, "KWinAtScale2"}),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
