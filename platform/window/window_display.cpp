// The choice of display for the window on Linux.
#include "platform/window/window_display.h"

#include <strings.h>

#include <cstdlib>

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Without a display SDL would probe every driver (the Wayland client library
// complaining on standard error) only to settle on one that shows nothing.
bool DisplayNamed() {
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
         EnvironmentSet("SDL_VIDEODRIVER");
}

// Without a runtime directory only an absolute WAYLAND_DISPLAY or a passed
// socket can name a compositor; trying anyway just makes the Wayland client
// library complain on standard error.
bool WaylandNamable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((runtime != nullptr && runtime[0] == '/') || EnvironmentSet("WAYLAND_SOCKET")) return true;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display != nullptr && display[0] == '/';
}

WaylandChoice ChooseWayland() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && driver[0] != '\0') {
    const bool named =
        strncasecmp(driver, "wayland", 7) == 0 && (driver[7] == '\0' || driver[7] == ',');
    return named ? WaylandChoice::kOnly : WaylandChoice::kNo;
  }
  if (!EnvironmentSet("WAYLAND_DISPLAY") && !EnvironmentSet("WAYLAND_SOCKET"))
    return WaylandChoice::kNo;
  // A Wayland session's X display is its Xwayland: there for the clients that
  // cannot speak Wayland, and on a scaled output it shows every pixel of
  // theirs as a block of the screen's.
  return EnvironmentSet("DISPLAY") ? WaylandChoice::kFirst : WaylandChoice::kOnly;
}
