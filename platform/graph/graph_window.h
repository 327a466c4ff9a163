// The window behind the Graph library. Internal to platform/; only graph.cpp
// calls it, from the program's thread.
#pragma once

#include <memory>

#include "platform/graph/graph_surface.h"

// Opens the window and starts its thread. Returns the surface the window
// shows, sized to the window's client area, once the window has been painted;
// or, after telling the user why, nullptr.
std::shared_ptr<GraphSurface> OpenGraphWindow();

// Shuts the window and returns once it has gone and its thread has ended.
void CloseGraphWindow();
