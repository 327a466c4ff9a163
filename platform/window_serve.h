// Serving the open window: its events, its repaints and the wake-ups that
// bring new pixels to it. Internal to the window's files.
#pragma once

#include <SDL.h>

#include <atomic>

#include "platform/graph_surface.h"
#include "platform/window_painter.h"

// What the window's events have asked for since they were last acted on.
struct Requests {
  bool closed = false;   // the user closed the window
  bool resized = false;  // the window's size, and so its surface, changed
  bool repaint = false;  // part of the window needs painting again
};

// Notes what `event` asks for.
void Take(const SDL_Event& event, Requests& requests);

// The SDL event type that wakes the window thread, 0 while no thread can be
// woken. Set and cleared on the window thread, around SDL's life.
void SetWakeEvent(Uint32 type);

// Wakes the window thread, from the program's thread: when the first pixel
// after a present arrives, and when the program closes the window.
void WakeWindowThread();

// Serves the window until `quit` is set or the user closes it.
void ServeWindow(Painter& painter, GraphSurface& surface, Requests& requests,
                 const std::atomic<bool>& quit);
