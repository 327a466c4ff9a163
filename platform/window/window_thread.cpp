// The window behind the Graph library, served from a thread of its own: the
// thread's life, and the choice between a Wayland window of our own and one
// through SDL (X11). How the thread serves the window is in window_serve.h,
// how it paints in window_painter.h.
#include <atomic>
#include <cassert>
#include <future>
#include <memory>
#include <thread>

#include "platform/graph/graph_window.h"
#include "platform/window/window_display.h"
#include "platform/window/window_report.h"
#include "platform/window/window_run.h"

namespace {

// The window thread and the flag that asks it to finish. Only the program's
// thread starts and joins the thread.
std::thread g_thread;
std::atomic<bool> g_quit{false};

void RunWindow(SurfaceOpened opened) {
  if (!DisplayNamed()) {
    ReportNoDisplay();
    opened.set_value(nullptr);
    return;
  }
  const WaylandChoice wayland = ChooseWayland();
  if (wayland != WaylandChoice::kNo &&
      RunWaylandWindow(opened, g_quit, wayland == WaylandChoice::kFirst))
    return;
  RunSdlWindow(std::move(opened), g_quit);
}

}  // namespace

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  assert(!g_thread.joinable() && "OpenGraphWindow needs the previous window closed first.");
  SurfaceOpened opened;
  std::future<std::shared_ptr<GraphSurface>> surface = opened.get_future();
  g_quit.store(false, std::memory_order_relaxed);
  g_thread = std::thread(RunWindow, std::move(opened));
  std::shared_ptr<GraphSurface> result = surface.get();
  if (result == nullptr) g_thread.join();
  return result;
}

void CloseGraphWindow() {
  if (!g_thread.joinable()) return;
  g_quit.store(true, std::memory_order_release);
  WakeWindowThread();
  g_thread.join();
}
