// The Graph window's X error handlers, which are the process's: set only while
// the window is open on X. Apart from graph_x11_test, whose fractal headers
// cannot sit beside Xlib's (its Complex macro).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/graph/graph.h"
// After GoogleTest's headers, which use names that Xlib's macros take (None).
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

int ProcessErrorHandler(Display*, XErrorEvent*) { return 0; }
int ProcessIOErrorHandler(Display*) { std::abort(); }

// The window's handlers for a failed request and for a lost connection are
// the process's only while the window is open: once it has gone, each handler
// the process had set is its handler again.
TEST(GraphXHandlersTest, CloseGraphPutsBackTheProcessesHandlers) {
  XSetErrorHandler(ProcessErrorHandler);
  XSetIOErrorHandler(ProcessIOErrorHandler);
  UseMemoryGraph(0, 0);
  unsetenv("SDL_VIDEODRIVER");
  int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
  ASSERT_EQ(GraphResult(), kGrOk);
  ASSERT_EQ(driver, kWindowDriver);
  CloseGraph();
  // Each call puts Xlib's default in and returns the handler it replaced.
  EXPECT_EQ(XSetErrorHandler(nullptr), &ProcessErrorHandler);
  EXPECT_EQ(XSetIOErrorHandler(nullptr), &ProcessIOErrorHandler);
}

}  // namespace
