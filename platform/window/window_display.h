// Which display the window goes to on Linux: a Wayland compositor, as a client
// of our own, or X11 (or the driver SDL_VIDEODRIVER names) through SDL.
// Internal to the window's files; read on the window thread.
#pragma once

// Whether an environment variable is set to something.
bool EnvironmentSet(const char* name);

// Whether there is a display to try at all.
bool DisplayNamed();

// Whether a Wayland compositor could be reached at all.
bool WaylandNamable();

// Whether the window goes to a Wayland compositor, and whether X11 takes over
// where none will show it.
enum class WaylandChoice {
  kNo,     // X11, or the driver SDL_VIDEODRIVER names, through SDL
  kOnly,   // SDL_VIDEODRIVER names Wayland first, or there is no X display
  kFirst,  // a Wayland session (WAYLAND_DISPLAY or WAYLAND_SOCKET) with an X display
};
WaylandChoice ChooseWayland();
