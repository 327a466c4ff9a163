// Which display the window goes to on Linux: a Wayland compositor, as a client
// of our own, or X11 (or the driver SDL_VIDEODRIVER names) through SDL. The
// choice is a function of what the environment names, read once. Internal to
// the window's files; read on the window thread.
#pragma once

#include <string>

// Whether an environment variable is set to something.
bool EnvironmentSet(const char* name);

// The socket that WAYLAND_SOCKET passes, or -1 where it is unset or passes
// none: not a number, a descriptor that is not open or not a socket, or one of
// the standard descriptors 0, 1 and 2, which no library may close or take
// over (the Wayland client library closes the one it is given where the
// connection fails).
int PassedWaylandSocket();

// What the environment says of the displays there are; "" for a variable that
// is unset.
struct DisplayEnvironment {
  std::string display;          // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string video_driver;     // SDL_VIDEODRIVER
  std::string runtime_dir;      // XDG_RUNTIME_DIR
  bool socket_passed = false;   // WAYLAND_SOCKET passes a socket
};
DisplayEnvironment ReadDisplayEnvironment();

// Where the window goes.
enum class DisplayChoice {
  kNone,               // no display is named at all
  kUnnamedCompositor,  // Wayland alone, and no compositor can be named
  kSdl,                // X11, or the driver SDL_VIDEODRIVER names, through SDL
  kWayland,            // a Wayland compositor alone
  kWaylandThenSdl,     // a Wayland compositor; X11 where none shows the window
};
DisplayChoice ChooseDisplay(const DisplayEnvironment& environment);
