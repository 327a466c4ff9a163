// The choice of display for the window, and the handlers for a display that
// fails or goes away.
#include "platform/window/window_display.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// What a message box shows when its owner gives no caption.
constexpr char kDefaultCaption[] = "Error";

// Xlib's handler for a lost connection before ours, put back once SDL is shut.
XIOErrorHandler g_previous_io_handler = nullptr;

// Xlib's default ends the process with exit(), running static destructors on
// the window thread while the program's thread is still drawing. The run
// cannot go on without its display: say which one went, and end at once.
int LostXDisplay(Display* display) {
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "Graph window: lost the connection to X display %s\n",
                    display != nullptr ? DisplayString(display) : "");
  if (length > 0) {
    const ssize_t written =
        write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    static_cast<void>(written);
  }
  _exit(1);
}

// Xlib's default for a failed request also ends the process with exit(). Such
// a request names a window that has already gone: one the user closed while a
// wake-up was on its way to it, on a connection the X server serves in its own
// order. The window is gone either way, so the error changes nothing.
int IgnoreXError(Display* /*display*/, XErrorEvent* error) {
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "X error %d on request %d ignored", error->error_code,
               error->request_code);
  return 0;
}

}  // namespace

bool EnvironmentSet(const char* name) {
  const char* value = SDL_getenv(name);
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
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  if ((runtime != nullptr && runtime[0] == '/') || EnvironmentSet("WAYLAND_SOCKET")) return true;
  const char* display = SDL_getenv("WAYLAND_DISPLAY");
  return display != nullptr && display[0] == '/';
}

WaylandChoice ChooseWayland() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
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

// SDL falls back to a driver that shows nothing (offscreen, dummy) when there is
// no display.
bool IsVirtualDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

bool DriverShowsWindows() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return false;
  if (!IsVirtualDriver(current)) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested != nullptr && strcasecmp(requested, current) == 0;
}

// Before SDL_Init, so that SDL's own handler, which passes errors on to the
// one it found, passes them on to ours.
void IgnoreXErrors() { XSetErrorHandler(IgnoreXError); }

void EndOnLostXDisplay() { g_previous_io_handler = XSetIOErrorHandler(LostXDisplay); }

void RestoreXHandlers() { XSetIOErrorHandler(g_previous_io_handler); }

// The same as a lost X display when the Wayland compositor has gone.
void LostWaylandDisplay() {
  const char* name = SDL_getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr, "Graph window: lost the connection to Wayland display %s\n",
               name != nullptr && name[0] != '\0' ? name : "wayland-0");
  std::fflush(stderr);
  _exit(1);
}

void ReportNoDisplay() {
  std::fprintf(stderr, "%s\n", kCreationFailed);
  std::fflush(stderr);
}

void ReportFailure(const char* text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kDefaultCaption, text, nullptr) != 0) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
  }
}
