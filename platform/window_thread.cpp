// The window behind the Graph library, on SDL2, served from a thread of its own:
// the thread's life, from opening the window to shutting SDL down.
//
// Everything SDL happens on that thread: SDL_Init, the window, its events, every
// repaint and SDL_Quit. On X11 the window's own surface (SDL_GetWindowSurface,
// in the X server's shared memory) is the backing store; on Wayland, where SDL
// offers a window surface only through a GL renderer that redraws the whole
// window on every update, the window's Wayland surface gets shared-memory
// buffers of ours. Changed columns are copied into the backing store and only
// their rectangles are sent to the display, at most once per present interval.
// While nothing changes the thread sleeps until an event or new pixels arrive.
#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <atomic>
#include <cassert>
#include <future>
#include <memory>
#include <thread>

#include "platform/graph_window.h"
#include "platform/window_display.h"
#include "platform/window_painter.h"
#include "platform/window_serve.h"

namespace {

constexpr char kTitle[] = "Graph window application";
// How long the window manager gets to maximize the new window, and how long its
// size must then stay put to count as final.
constexpr Uint64 kMaximizeTimeoutMs = 3000;
constexpr Uint64 kSizeSettledMs = 150;

// The window thread and the flag that asks it to finish. Only the program's
// thread starts and joins the thread.
std::thread g_thread;
std::atomic<bool> g_quit{false};

// Creates the window maximized and waits until the window manager has done so
// and its size has settled. A virtual driver has no window manager to wait for.
//
// On Wayland the window is maximized only once it exists: created
// maximized, SDL 2.26 keeps its
// first size under libdecor's decorations, and the compositor ends the
// connection because the surface does not match the maximized state.
SDL_Window* CreateMaximizedWindow(Requests& requests, bool wayland) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetDisplayUsableBounds: %s", SDL_GetError());
    return nullptr;
  }
  const Uint32 flags =
      SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | (wayland ? 0 : SDL_WINDOW_MAXIMIZED);
  SDL_Window* window = SDL_CreateWindow(kTitle, usable.x, usable.y, usable.w, usable.h, flags);
  if (window == nullptr) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_CreateWindow: %s", SDL_GetError());
    return nullptr;
  }
  if (wayland) SDL_MaximizeWindow(window);
  if (IsVirtualDriver(SDL_GetCurrentVideoDriver())) return window;

  const Uint64 start = SDL_GetTicks64();
  Uint64 last_change = start;
  for (Uint64 now = start; now - start < kMaximizeTimeoutMs && !requests.closed;
       now = SDL_GetTicks64()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 20) != 0) {
      requests.resized = false;
      Take(event, requests);
      if (requests.resized) last_change = SDL_GetTicks64();
    }
    const bool maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (maximized && SDL_GetTicks64() - last_change >= kSizeSettledMs) break;
  }
  // The first paint follows at the final size.
  requests.resized = requests.repaint = false;
  return window;
}

// Shuts the window and SDL down; no wake-up reaches SDL from then on.
void ShutDown(SDL_Window* window) {
  SetWakeEvent(0);
  wl_display* wayland = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) &&
      info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland = info.info.wl.display;
  }
  if (window != nullptr) SDL_DestroyWindow(window);
  // The window has gone once the compositor has taken its destruction; on X11
  // SDL_Quit's closing of the display does the same.
  if (wayland != nullptr) wl_display_roundtrip(wayland);
  SDL_Quit();
  RestoreXHandlers();
}

// The window thread: opens the window, hands the surface over once the window
// has been painted (or nullptr after reporting the failure), serves it, and
// shuts SDL down again.
void RunWindow(std::promise<std::shared_ptr<GraphSurface>> opened) {
  if (!DisplayNamed()) {
    ReportNoDisplay();
    opened.set_value(nullptr);
    return;
  }
  // Ctrl+C and SIGTERM end the program as usual instead of closing the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // On X11 the window's surface lives in the X server's shared memory, and
  // only the changed rectangles are sent. Left alone, SDL would keep it in a GL
  // texture and redraw the whole window on every update (with Mesa's software
  // renderer where there is no GPU: far slower, and a hundred megabytes more).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window is an ordinary one: it does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Where no Wayland compositor can be named, SDL would still try one after
  // X11 failed, and the Wayland library would complain on standard error.
  if (!EnvironmentSet("SDL_VIDEODRIVER") && !WaylandNamable())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  IgnoreXErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_Init: %s", SDL_GetError());
    ReportNoDisplay();
    opened.set_value(nullptr);
    return;
  }
  if (!DriverShowsWindows()) {
    SDL_Quit();
    ReportNoDisplay();
    opened.set_value(nullptr);
    return;
  }
  EndOnLostXDisplay();
  static const Uint32 wake_event = SDL_RegisterEvents(1);
  if (wake_event != static_cast<Uint32>(-1)) SetWakeEvent(wake_event);

  const bool wayland = IsWayland(SDL_GetCurrentVideoDriver());
  Requests requests;
  SDL_Window* window = CreateMaximizedWindow(requests, wayland);
  if (window == nullptr) {
    ShutDown(window);
    ReportFailure(kCreationFailed);
    opened.set_value(nullptr);
    return;
  }
  auto painter = std::make_unique<Painter>(window, wayland);
  const auto fail = [&] {
    painter.reset();
    ShutDown(window);
    ReportFailure(kCreationFailed);
    opened.set_value(nullptr);
  };
  if (!painter->Attach()) return fail();
  auto surface = std::make_shared<GraphSurface>(painter->width(), painter->height());
  surface->wake = WakeWindowThread;
  painter->Show(surface.get());
  if (!painter->PaintAll()) return fail();
  // Closed by the user already while it was being maximized: the program still
  // gets its surface, and the window goes at once.
  if (requests.closed) surface->shown.store(false, std::memory_order_relaxed);
  opened.set_value(surface);

  ServeWindow(*painter, *surface, requests, g_quit);
  // Like a lost X display: no window to go on with, and SDL's shutdown would
  // only talk to a dead connection.
  if (painter->Lost()) LostWaylandDisplay();
  surface->shown.store(false, std::memory_order_relaxed);
  painter.reset();
  ShutDown(window);
}

}  // namespace

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  assert(!g_thread.joinable() && "OpenGraphWindow needs the previous window closed first.");
  std::promise<std::shared_ptr<GraphSurface>> opened;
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
