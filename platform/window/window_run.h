// The two ways the window thread serves a window. Internal to the window's
// files; each runs on the window thread and sets `opened` exactly once.
#pragma once

#include <atomic>

#include "platform/window/window_serve.h"

// Through SDL: an X11 window, or one on the driver SDL_VIDEODRIVER names.
void RunSdlWindow(SurfaceOpened opened, const std::atomic<bool>& quit);

// A Wayland client of our own, drawing through shared memory.
void RunWaylandWindow(SurfaceOpened opened, const std::atomic<bool>& quit);
