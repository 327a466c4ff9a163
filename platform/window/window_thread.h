// The window thread's life, the same on every system: OpenGraphWindow starts
// the thread and waits for the surface, CloseGraphWindow has the thread leave
// and joins it (graph_window.h), both on the program's thread; a thread that
// stays behind (AbandonWindowThread) is left instead of joined. Each system's
// back end supplies RunWindow and QuitWindow. Internal to the window's files.
#pragma once

#include <future>
#include <memory>

#include "platform/graph/graph_surface.h"

// The surface on its way from the window thread to the program's thread:
// nullptr when the window could not be made.
using SurfaceOpened = std::promise<std::shared_ptr<GraphSurface>>;

// The window thread: opens the window, hands its surface over through `opened`
// once the window has been painted (or nullptr, after telling the user why),
// and serves the window until QuitWindow asks it to leave, the user closes the
// window or the display is lost.
void RunWindow(SurfaceOpened opened);

// From the program's thread, once the surface has been handed over: asks the
// window thread to leave, which it may have done already.
void QuitWindow();

// On the window thread, where it can go no further: a call into the display's
// library that cannot return (Xlib's handler for a lost connection must not)
// or waits on a display that will never answer. Tells the program's thread
// that the window thread has left, which then goes on without it, and waits
// for ever, touching nothing of the window's again; the process ends without
// it. Whatever is to be said (a failure, a surface handed over) must be said
// before.
[[noreturn]] void AbandonWindowThread();
