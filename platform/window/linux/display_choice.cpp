// The choice of display for the window on Linux.
#include "platform/window/linux/display_choice.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether SDL_VIDEODRIVER's list starts with Wayland.
bool NamesWaylandFirst(const std::string& driver) {
  return strncasecmp(driver.c_str(), "wayland", 7) == 0 && (driver.size() == 7 || driver[7] == ',');
}

// Without a runtime directory only an absolute WAYLAND_DISPLAY or a passed
// socket can name a compositor; trying anyway just makes the Wayland client
// library complain on standard error.
bool WaylandNamable(const DisplayEnvironment& e) {
  return e.runtime_dir.starts_with('/') || e.socket_passed || e.wayland_display.starts_with('/');
}

}  // namespace

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

int PassedWaylandSocket() {
  const char* value = std::getenv("WAYLAND_SOCKET");
  if (value == nullptr || value[0] < '0' || value[0] > '9') return -1;
  errno = 0;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  struct stat info;
  if (errno != 0 || *end != '\0' || fd <= 2 || fd > 1 << 20 ||
      fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
    return -1;
  return static_cast<int>(fd);
}

DisplayEnvironment ReadDisplayEnvironment() {
  return {Environment("DISPLAY"), Environment("WAYLAND_DISPLAY"), Environment("SDL_VIDEODRIVER"),
          Environment("XDG_RUNTIME_DIR"), PassedWaylandSocket() >= 0};
}

DisplayChoice ChooseDisplay(const DisplayEnvironment& e) {
  // Without a display SDL would probe every driver (the Wayland client library
  // complaining on standard error) only to settle on one that shows nothing.
  if (e.display.empty() && e.wayland_display.empty() && e.video_driver.empty() && !e.socket_passed)
    return DisplayChoice::kNone;
  bool x11_after = false;
  if (!e.video_driver.empty()) {
    if (!NamesWaylandFirst(e.video_driver)) return DisplayChoice::kSdl;
  } else if (e.wayland_display.empty() && !e.socket_passed) {
    return DisplayChoice::kSdl;
  } else {
    // A Wayland session's X display is its Xwayland: there for the clients
    // that cannot speak Wayland, and on a scaled output it shows every pixel
    // of theirs as a block of the screen's.
    x11_after = !e.display.empty();
  }
  if (!WaylandNamable(e))
    return x11_after ? DisplayChoice::kSdl : DisplayChoice::kUnnamedCompositor;
  return x11_after ? DisplayChoice::kWaylandThenSdl : DisplayChoice::kWayland;
}
