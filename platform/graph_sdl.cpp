// The window behind the Graph library. Not built yet: every attempt to open it
// fails the way a window that cannot be created does.
#include <cstdio>

#include "platform/graph_window.h"

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  std::fputs("Window creation failed\n", stderr);
  return nullptr;
}

void CloseGraphWindow() {}
