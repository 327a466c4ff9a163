// The two ways the window thread serves a window on Linux. Internal to the
// window's files; each runs on the window thread and sets `opened` at most
// once.
#pragma once

#include <atomic>

#include "platform/window/window_thread.h"

// Through SDL: an X11 window, or one on the driver SDL_VIDEODRIVER names.
// Sets `opened`.
void RunSdlWindow(SurfaceOpened opened, const std::atomic<bool>& quit);

// A Wayland client of our own, drawing through shared memory, where the
// environment names a compositor (DisplayChoice). Sets `opened` and returns
// true; but where `x11_after` and no compositor can be reached or none will
// show the window, it returns false with `opened` not set and nothing said,
// for X11 to take over.
bool RunWaylandWindow(SurfaceOpened& opened, const std::atomic<bool>& quit, bool x11_after);
