// The window through SDL: on X11 the window's own surface (SDL_GetWindowSurface,
// in the X server's shared memory) is the backing store, and only the changed
// rectangles are sent to the display. Everything SDL happens on the window
// thread: SDL_Init, the window, its events, every repaint and SDL_Quit.
#include <SDL.h>
#include <strings.h>

#include <cstring>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/sdl/x_errors.h"
#include "platform/window/window_display.h"
#include "platform/window/window_placement.h"
#include "platform/window/window_report.h"
#include "platform/window/window_run.h"
#include "platform/window/window_serve.h"
#include "platform/window/window_texts.h"

namespace {

// How often the window's state is looked at while the window manager places
// it.
constexpr int kPlaceCheckMs = 20;

// SDL falls back to a driver that shows nothing (offscreen, dummy) when there is
// no display.
bool IsVirtualDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

// Whether SDL's current driver shows windows: a virtual one counts only when
// it was asked for by name.
bool DriverShowsWindows() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return false;
  if (!IsVirtualDriver(current)) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested != nullptr && strcasecmp(requested, current) == 0;
}

// SDL's message box, on whichever display it finds.
bool ShowMessageBox(const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kDefaultCaption, text, nullptr) == 0;
}

void Take(const SDL_Event& event, Requests& requests) {
  if (event.type == SDL_QUIT) requests.closed = true;
  if (event.type != SDL_WINDOWEVENT) return;  // keys, mouse: no effect
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      requests.closed = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      requests.resized = requests.repaint = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      requests.repaint = true;
      break;
    default:
      break;
  }
}

void WaitForSdlEvents(int timeout_ms, Requests& requests) {
  SDL_Event event;
  int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
  for (; got != 0; got = SDL_PollEvent(&event)) Take(event, requests);
}

// Creates the window maximized and waits until the window manager has done so
// and its size has settled. A virtual driver has no window manager to wait for.
SDL_Window* CreateMaximizedWindow(Requests& requests) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetDisplayUsableBounds: %s", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow(kWindowTitle, usable.x, usable.y, usable.w, usable.h,
                       SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  if (window == nullptr) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_CreateWindow: %s", SDL_GetError());
    return nullptr;
  }
  if (IsVirtualDriver(SDL_GetCurrentVideoDriver())) return window;

  const Uint64 place_timeout_ms = kPlaceTimeout.count();
  const Uint64 size_settled_ms = kSizeSettled.count();
  const Uint64 start = SDL_GetTicks64();
  Uint64 last_change = start;
  for (Uint64 now = start; now - start < place_timeout_ms && !requests.closed;
       now = SDL_GetTicks64()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPlaceCheckMs) != 0) {
      requests.resized = false;
      Take(event, requests);
      if (requests.resized) last_change = SDL_GetTicks64();
    }
    const bool maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (maximized && SDL_GetTicks64() - last_change >= size_settled_ms) break;
  }
  return window;
}

// The window's own surface as the backing store.
class WindowSurfaceStore : public BackingStore {
 public:
  explicit WindowSurfaceStore(SDL_Window* window) : window_(window) {}

  bool Attach(Canvas& canvas) override {
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetWindowSurface: %s", SDL_GetError());
      return false;
    }
    const int bytes = target->format->BytesPerPixel;
    if (bytes < 2 || bytes > 4 || SDL_MUSTLOCK(target)) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "unsupported window surface format %s",
                   SDL_GetPixelFormatName(target->format->format));
      return false;
    }
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      canvas.colours[i] = SDL_MapRGB(target->format, rgb.r, rgb.g, rgb.b);
    }
    canvas.pixels = static_cast<uint8_t*>(target->pixels);
    canvas.pitch = target->pitch;
    canvas.bytes = bytes;
    canvas.width = target->w;
    canvas.height = target->h;
    return true;
  }

  bool Send(const std::vector<ColumnSpan>& spans, int rows) override {
    rects_.clear();
    for (const ColumnSpan& span : spans)
      rects_.push_back(SDL_Rect{span.left, 0, span.right - span.left, rows});
    if (rects_.empty()) return true;
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0)
      return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: SDL_UpdateWindowSurfaceRects: %s",
                 SDL_GetError());
    return false;
  }

 private:
  SDL_Window* const window_;
  std::vector<SDL_Rect> rects_;
};

// Shuts the window and SDL down; no wake-up reaches SDL from then on.
void ShutDown(SDL_Window* window) {
  SetWaker(nullptr);
  // SDL_Quit's closing of the display makes sure the window has gone.
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_Quit();
  RestoreXHandlers();
}

}  // namespace

void RunSdlWindow(SurfaceOpened opened, const std::atomic<bool>& quit) {
  // Ctrl+C and SIGTERM end the program as usual instead of closing the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // On X11 the window's surface lives in the X server's shared memory, and
  // only the changed rectangles are sent. Left alone, SDL would keep it in a GL
  // texture and redraw the whole window on every update (with Mesa's software
  // renderer where there is no GPU: far slower, and a hundred megabytes more).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window is an ordinary one: it does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Wayland windows are our own; SDL would try a compositor after X11 failed,
  // and the Wayland library would complain on standard error.
  if (!EnvironmentSet("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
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
  if (wake_event != static_cast<Uint32>(-1)) {
    SetWaker([] {
      SDL_Event event{};
      event.type = wake_event;
      // A full queue fails the push but wakes the thread all the same.
      SDL_PushEvent(&event);
    });
  }

  Requests requests;
  SDL_Window* window = CreateMaximizedWindow(requests);
  bool served = false;
  if (window != nullptr) {
    WindowSurfaceStore store(window);
    Painter painter(store);
    served = HandOverAndServe(painter, requests, opened, quit, WaitForSdlEvents);
  }
  ShutDown(window);
  if (!served) {
    ReportFailure(kCreationFailed, ShowMessageBox);
    opened.set_value(nullptr);
  }
}
