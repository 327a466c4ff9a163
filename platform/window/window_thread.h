// The window thread's life, the same on every system: OpenGraphWindow starts
// the thread and waits for the surface, CloseGraphWindow has the thread leave
// and joins it (graph_window.h), both on the program's thread. Each system's
// back end supplies RunWindow and QuitWindow. Internal to the window's files.
#pragma once

#include <future>
#include <memory>

#include "platform/graph/graph_surface.h"
#include "platform/window/window_report.h"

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

// The one way a back end fails to make the window: tells the user why
// (ReportFailure: `text` with the cause noted last, then the back end's
// message box where it has one, nullptr where not) and hands over no surface.
// The program's thread waits for the window thread to end before it goes on,
// so what the back end takes down after this is gone by then.
void FailOpening(SurfaceOpened& opened, const char* text, MessageBoxShower message_box);
