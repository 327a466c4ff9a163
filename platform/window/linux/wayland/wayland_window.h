// The Wayland window's state, shared by its files: the connection and its
// outputs (wayland_connection.cpp), the surface in its libdecor frame and the
// buffers it is drawn from (wayland_surface.cpp), and the back end's steps
// (wayland_window.cpp). Internal to the Wayland window's files; used on the
// window thread.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/linux/poll_wake_up.h"
#include "platform/window/linux/wayland/wayland_buffers.h"
#include "platform/window/linux/wayland/wayland_deadline.h"
#include "platform/window/linux/window_serve.h"
#include "platform/window/window_painter.h"

struct libdecor;
struct libdecor_frame;

// The compositor as the user named it, for what the user is told: the name
// WAYLAND_DISPLAY gives ("wayland-1", or a path), or the descriptor passed in
// WAYLAND_SOCKET ("WAYLAND_SOCKET=9").
struct CompositorName {
  std::string display;  // after "Wayland display" where the connection is lost
  std::string where;    // after "the Wayland compositor": "at wayland-1"
};

struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;
  int scale = 1;
  int pending_scale = 1;
  int mode_width = 0, mode_height = 0;
};

// The connection, the window's objects and what the compositor has said of
// them. The listeners of the connection's and the surface's files fill it in
// as the compositor's events come; while the window thread waits, they also
// note in `requests` what the events ask of the window.
struct WaylandWindow {
  WaylandWindow() = default;
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // The window's size in device pixels.
  int width() const { return content_width * scale; }
  int height() const { return content_height * scale; }
  bool Lost() const { return display != nullptr && wl_display_get_error(display) != 0; }

  // The compositor as the user named it (CompositorNamed), read before the
  // connection takes WAYLAND_SOCKET out of the environment.
  CompositorName name;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::vector<Output> outputs;
  std::vector<wl_output*> entered;  // the outputs the surface is on
  wl_surface* surface = nullptr;
  libdecor* decor = nullptr;
  libdecor_frame* frame = nullptr;
  PollWakeUp wake;
  // Armed while the window starts and while it goes.
  ConnectionDeadline deadline;

  Requests* requests = nullptr;  // while waiting: where events are noted
  bool configured = false;
  bool placed = false;  // the compositor fixed the size (maximized, tiled, ...)
  std::chrono::steady_clock::time_point sized_at{};  // last configure with a size
  bool sized = false;
  int content_width = 0, content_height = 0;  // logical pixels
  int scale = 1;
};

WaylandWindow& WindowOf(void* data);

// The largest scale of the outputs the window is on, so that it is sharp on
// each; before it is on any, the largest of all. A change asks for the window
// to be resized and repainted.
void UpdateScale(WaylandWindow& window);

// The outputs' record of `output`, nullptr where it is none of the window's.
Output* FindOutput(WaylandWindow& window, wl_output* output);

// Notes why the start failed on a connection that was made, and returns false.
bool Unanswered(WaylandWindow& window);

// Connects to the compositor the user named (its name read first, into
// `window.name`) and binds its globals. False, with the reason noted, when the
// compositor cannot be reached, does not answer within kWaylandAnswerTimeout
// or lacks what the window needs. Arms the deadline, which stays armed until
// the window is configured (Place).
bool ConnectToCompositor(WaylandWindow& window);

// Makes the surface, frames it with libdecor and shows it, asking for it
// maximized. False, with the reason noted, where that fails.
bool FrameSurface(WaylandWindow& window);

// Waits until the compositor has placed the window (or kPlaceTimeout is up),
// painting it black meanwhile so that it is shown; each wait is
// WaitOnWayland's. False, with the reason noted, when it was never configured
// or the connection failed.
bool Place(WaylandWindow& window, Painter& painter, Requests& requests);

// Waits at most `timeout_ms` (no limit when negative) for the compositor's
// events or a wake-up, and takes the events, noting in `requests` what they
// ask for.
void WaitOnWayland(WaylandWindow& window, int timeout_ms, Requests& requests);

// Shared-memory buffers at the window's size in device pixels, the palette in
// XRGB8888: the painter's backing store. The window paints straight into them.
class ShmStore : public BackingStore {
 public:
  explicit ShmStore(WaylandWindow& window) : window_(window) {}

  bool Attach(Canvas& canvas) override;
  bool Prepare(Canvas& canvas, ColumnSpan& stale) override;
  bool Send(const std::vector<ColumnSpan>& spans, int rows) override;
  bool Lost() const override { return window_.Lost(); }

 private:
  WaylandWindow& window_;
  WaylandBuffers buffers_;
  bool opened_ = false;
};
