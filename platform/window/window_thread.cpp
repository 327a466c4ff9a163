// The window thread's life: started with the window, joined once the window
// has gone (only the program's thread starts and joins it), and the one way
// it fails to make the window.
#include "platform/window/window_thread.h"

#include <cassert>
#include <thread>

#include "platform/graph/graph_window.h"

namespace {

std::thread g_thread;

}  // namespace

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  assert(!g_thread.joinable() && "OpenGraphWindow needs the previous window closed first.");
  SurfaceOpened opened;
  std::future<std::shared_ptr<GraphSurface>> surface = opened.get_future();
  g_thread = std::thread(RunWindow, std::move(opened));
  std::shared_ptr<GraphSurface> result = surface.get();
  if (result == nullptr) g_thread.join();
  return result;
}

void FailOpening(SurfaceOpened& opened, const char* text, MessageBoxShower message_box) {
  ReportFailure(text, message_box);
  opened.set_value(nullptr);
}

void CloseGraphWindow() {
  if (!g_thread.joinable()) return;
  QuitWindow();
  g_thread.join();
}
