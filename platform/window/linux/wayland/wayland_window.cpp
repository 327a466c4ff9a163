// The window as a Wayland client of our own: a wl_surface in a libdecor frame,
// filled through shared-memory buffers; no OpenGL is involved anywhere. Here
// the back end's steps, as the other back ends name them: create the window
// maximized, hand it over and serve it, sleeping on the connection and the
// thread's wake-up, and fail. The connection is wayland_connection.cpp's, the
// surface and its frame wayland_surface.cpp's.
#include "platform/window/linux/wayland/wayland_window.h"

#include <wayland-client.h>

#include <atomic>

#include "platform/window/linux/back_ends.h"
#include "platform/window/linux/window_serve.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_thread.h"

namespace {

// Creates the window maximized: connects, frames the surface asking for it
// maximized, and waits until the compositor has placed it. False, with the
// reason noted, where any of that fails.
bool CreateMaximizedWindow(WaylandWindow& window, Painter& painter, Requests& requests) {
  return window.wake.Start() && ConnectToCompositor(window) && FrameSurface(window) &&
         Place(window, painter, requests);
}

// The same as a lost X display when the Wayland compositor has gone.
[[noreturn]] void LostWaylandDisplay(const WaylandWindow& window) {
  ReportLostDisplay("Wayland", window.name.display.c_str());
}

}  // namespace

void WaitOnWayland(WaylandWindow& window, int timeout_ms, Requests& requests) {
  window.requests = &requests;
  while (wl_display_prepare_read(window.display) != 0) wl_display_dispatch_pending(window.display);
  wl_display_flush(window.display);
  if (window.wake.Sleep(wl_display_get_fd(window.display), timeout_ms))
    wl_display_read_events(window.display);
  else
    wl_display_cancel_read(window.display);
  wl_display_dispatch_pending(window.display);
  window.requests = nullptr;
}

bool RunWaylandWindow(SurfaceOpened& opened, const std::atomic<bool>& quit, bool x11_after) {
  WaylandWindow window;
  ShmStore store(window);
  Painter painter(store);
  Requests requests;
  const bool served =
      CreateMaximizedWindow(window, painter, requests) &&
      HandOverAndServe(painter, requests, opened, quit, [&window](int timeout_ms, Requests& r) {
        WaitOnWayland(window, timeout_ms, r);
      });
  window.wake.Stop();
  // No window to go on with, as with a lost X display.
  if (window.Lost() && served) LostWaylandDisplay(window);
  if (served) return true;
  if (x11_after) {
    ClearFailureNote();
    return false;
  }
  // At once, before the connection is taken down; on standard error whether a
  // compositor answered or not: the window has no message box of its own.
  FailOpening(opened, kCreationFailed, nullptr);
  return true;
}
