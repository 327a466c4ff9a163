// The window's choice of display on Linux, from the environment alone: no
// display server is started or reached.
#include "platform/window/linux/display_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

const char* Name(DisplayChoice choice) {
  switch (choice) {
    case DisplayChoice::kNone:
      return "none";
    case DisplayChoice::kUnnamedCompositor:
      return "unnamed compositor";
    case DisplayChoice::kSdl:
      return "SDL";
    case DisplayChoice::kWayland:
      return "Wayland";
    case DisplayChoice::kWaylandThenSdl:
      return "Wayland, then SDL";
  }
  return "?";
}

std::string Describe(const DisplayEnvironment& e) {
  return "DISPLAY=" + e.display + " WAYLAND_DISPLAY=" + e.wayland_display +
         " SDL_VIDEODRIVER=" + e.video_driver + " XDG_RUNTIME_DIR=" + e.runtime_dir +
         (e.socket_passed ? " (socket passed)" : "");
}

TEST(DisplayChoiceTest, ChoosesFromTheEnvironment) {
  const struct {
    DisplayEnvironment environment;
    DisplayChoice want;
  } kCases[] = {
      // Nothing named: nothing to try, SDL's virtual drivers included.
      {{"", "", "", "/run/user/1", false}, DisplayChoice::kNone},
      // X11 alone, and X11 where the driver asks for it or another.
      {{":1", "", "", "", false}, DisplayChoice::kSdl},
      {{":1", "wayland-0", "x11", "/run/user/1", false}, DisplayChoice::kSdl},
      {{"", "", "offscreen", "", false}, DisplayChoice::kSdl},
      {{":1", "wayland-0", "x11,wayland", "/run/user/1", false}, DisplayChoice::kSdl},
      // A driver list that merely contains "wayland" later, or a longer name.
      {{"", "wayland-0", "waylandx", "/run/user/1", false}, DisplayChoice::kSdl},
      // A Wayland session: its X display is the fallback.
      {{":1", "wayland-0", "", "/run/user/1", false}, DisplayChoice::kWaylandThenSdl},
      {{":1", "", "", "", true}, DisplayChoice::kWaylandThenSdl},
      // ... and without a runtime directory, X11 at once.
      {{":1", "wayland-0", "", "", false}, DisplayChoice::kSdl},
      {{":1", "/tmp/w/wayland-0", "", "", false}, DisplayChoice::kWaylandThenSdl},
      // Wayland alone, by name, by a passed socket, or by the driver.
      {{"", "wayland-0", "", "/run/user/1", false}, DisplayChoice::kWayland},
      {{"", "", "", "", true}, DisplayChoice::kWayland},
      {{":1", "wayland-0", "wayland", "/run/user/1", false}, DisplayChoice::kWayland},
      {{":1", "", "WAYLAND,x11", "/run/user/1", false}, DisplayChoice::kWayland},
      {{"", "/tmp/w/wayland-0", "", "", false}, DisplayChoice::kWayland},
      // Wayland alone, and no compositor it can name.
      {{"", "wayland-0", "", "", false}, DisplayChoice::kUnnamedCompositor},
      {{"", "wayland-0", "", "relative/run", false}, DisplayChoice::kUnnamedCompositor},
      {{":1", "wayland-0", "wayland", "", false}, DisplayChoice::kUnnamedCompositor},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(Name(ChooseDisplay(c.environment)), Name(c.want)) << Describe(c.environment);
  }
}

// Sets an environment variable for one scope, and puts it back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* before = getenv(name);
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, before_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

TEST(DisplayChoiceTest, ReadsTheEnvironment) {
  int sockets[2], pipe_ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(pipe(pipe_ends), 0);
  const std::string socket = std::to_string(sockets[0]);
  const std::string not_socket = std::to_string(pipe_ends[0]);
  const std::string socket_and_more = socket + "x";
  const ScopedVariable display("DISPLAY", ":7");
  const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedVariable driver("SDL_VIDEODRIVER", "x11");
  const ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/7");
  const struct {
    const char* value;  // nullptr: unset
    int passed;         // what PassedWaylandSocket gives
  } kCases[] = {{nullptr, -1},
                {socket.c_str(), sockets[0]},
                {not_socket.c_str(), -1},
                {"1", -1},
                {"0", -1},
                {"", -1},
                {"one", -1},
                {socket_and_more.c_str(), -1},
                {"-3", -1},
                {"99999999999999999999", -1}};
  for (const auto& c : kCases) {
    const ScopedVariable passed("WAYLAND_SOCKET", c.value);
    const std::string name = c.value ? c.value : "(unset)";
    EXPECT_EQ(PassedWaylandSocket(), c.passed) << name;
    const DisplayEnvironment e = ReadDisplayEnvironment();
    EXPECT_EQ(Describe(e), std::string("DISPLAY=:7 WAYLAND_DISPLAY= SDL_VIDEODRIVER=x11 "
                                       "XDG_RUNTIME_DIR=/run/user/7") +
                               (c.passed >= 0 ? " (socket passed)" : ""))
        << name;
  }
  for (const int fd : {sockets[0], sockets[1], pipe_ends[0], pipe_ends[1]}) close(fd);
}

}  // namespace
