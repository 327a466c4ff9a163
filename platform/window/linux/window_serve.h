// Serving the open window: its events, its repaints and the wake-ups that
// bring new pixels to it (window_wake.h). Internal to the window's files.
#pragma once

#include <atomic>
#include <functional>

#include "platform/graph/graph_surface.h"
#include "platform/window/window_painter.h"
#include "platform/window/window_thread.h"

// What the window's events have asked for since they were last acted on.
struct Requests {
  bool closed = false;   // the user closed the window
  bool resized = false;  // the window's size, and so its surface, changed
  bool repaint = false;  // part of the window needs painting again
};

// Waits at most `timeout_ms` (no limit when negative) for the window's events
// or a wake-up, and notes in `requests` what the events ask for.
using WaitForEvents = std::function<void(int timeout_ms, Requests& requests)>;

// Serves the window until `quit` is set, the user closes it or the display is
// lost.
void ServeWindow(Painter& painter, GraphSurface& surface, Requests& requests,
                 const std::atomic<bool>& quit, const WaitForEvents& wait);

// Makes the surface the size of the painter's backing store, paints it and
// hands it over, then serves the window. False, with nothing handed over,
// when the first paint failed.
bool HandOverAndServe(Painter& painter, Requests& requests, SurfaceOpened& opened,
                      const std::atomic<bool>& quit, const WaitForEvents& wait);
