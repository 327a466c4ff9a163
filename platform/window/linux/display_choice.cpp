// The choice of display for the window on Linux, and the window thread's run
// on the display chosen: a Wayland window of our own, or one through SDL. How
// each serves its window is in window_serve.h, how it paints in
// window_painter.h.
#include "platform/window/linux/display_choice.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/window/linux/back_ends.h"
#include "platform/window/linux/window_serve.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_thread.h"

namespace {

// Asks the window thread to finish; cleared as the thread starts.
std::atomic<bool> g_quit{false};

}  // namespace

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Without a display SDL would probe every driver (the Wayland client library
// complaining on standard error) only to settle on one that shows nothing.
bool DisplayNamed() {
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
         EnvironmentSet("SDL_VIDEODRIVER") || PassedWaylandSocket() >= 0;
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

// Without a runtime directory only an absolute WAYLAND_DISPLAY or a passed
// socket can name a compositor; trying anyway just makes the Wayland client
// library complain on standard error.
bool WaylandNamable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((runtime != nullptr && runtime[0] == '/') || PassedWaylandSocket() >= 0) return true;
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
  if (!EnvironmentSet("WAYLAND_DISPLAY") && PassedWaylandSocket() < 0) return WaylandChoice::kNo;
  // A Wayland session's X display is its Xwayland: there for the clients that
  // cannot speak Wayland, and on a scaled output it shows every pixel of
  // theirs as a block of the screen's.
  return EnvironmentSet("DISPLAY") ? WaylandChoice::kFirst : WaylandChoice::kOnly;
}

void RunWindow(SurfaceOpened opened) {
  g_quit.store(false, std::memory_order_relaxed);
  if (!DisplayNamed()) {
    NoteFailure("no display to show it on: DISPLAY and WAYLAND_DISPLAY are unset");
    ReportFailure(kCreationFailed, nullptr);
    opened.set_value(nullptr);
    return;
  }
  const WaylandChoice wayland = ChooseWayland();
  if (wayland != WaylandChoice::kNo &&
      RunWaylandWindow(opened, g_quit, wayland == WaylandChoice::kFirst))
    return;
  RunSdlWindow(std::move(opened), g_quit);
}

void QuitWindow() {
  g_quit.store(true, std::memory_order_release);
  WakeWindowThread();
}
