// Which display the window goes to on Linux: a Wayland compositor, as a client
// of our own, or X11 (or the driver SDL_VIDEODRIVER names) through SDL.
// Internal to the window's files; read on the window thread.
#pragma once

// Whether an environment variable is set to something.
bool EnvironmentSet(const char* name);

// Whether there is a display to try at all.
bool DisplayNamed();

// The socket that WAYLAND_SOCKET passes, or -1 where it is unset or passes
// none: not a number, a descriptor that is not open or not a socket, or one of
// the standard descriptors 0, 1 and 2, which no library may close or take
// over (the Wayland client library closes the one it is given where the
// connection fails).
int PassedWaylandSocket();

// Whether a Wayland compositor could be reached at all.
bool WaylandNamable();

// Whether the window goes to a Wayland compositor, and whether X11 takes over
// where none will show it.
enum class WaylandChoice {
  kNo,     // X11, or the driver SDL_VIDEODRIVER names, through SDL
  kOnly,   // SDL_VIDEODRIVER names Wayland first, or there is no X display
  kFirst,  // a Wayland session (WAYLAND_DISPLAY or a passed socket) with an X display
};
WaylandChoice ChooseWayland();
