// The window behind the Graph library, on SDL2, served from a thread of its own.
//
// Everything SDL happens on that thread: SDL_Init, the window, its events, every
// repaint and SDL_Quit. The window's own surface (SDL_GetWindowSurface) is the
// backing store: changed columns are copied into it and only their rectangles
// are sent to the display, at most once per present interval.
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/graph_window.h"
#include "platform/palette.h"

namespace {

constexpr char kTitle[] = "Graph window application";
constexpr char kRegistrationFailed[] = "Window registration failed";
constexpr char kCreationFailed[] = "Window creation failed";
// What a message box shows when its owner gives no caption.
constexpr char kDefaultCaption[] = "Error";
// About one display refresh.
constexpr Uint32 kPresentIntervalMs = 16;
// How long the window manager gets to maximize the new window, and how long its
// size must then stay put to count as final.
constexpr Uint64 kMaximizeTimeoutMs = 3000;
constexpr Uint64 kSizeSettledMs = 150;

// The window thread and the flag that asks it to finish. Only the program's
// thread starts and joins the thread.
std::thread g_thread;
std::atomic<bool> g_quit{false};

// Tells the user that the window could not be made: a message box, or where no
// message box can be shown either, the text on standard error.
void ReportFailure(const char* text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kDefaultCaption, text, nullptr) != 0) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
  }
}

bool EnvironmentSet(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Whether there is a display to try at all. Without one SDL would probe every
// driver (the Wayland client library complaining on standard error) only to
// settle on one that shows nothing.
bool DisplayNamed() {
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
         EnvironmentSet("SDL_VIDEODRIVER");
}

// SDL falls back to a driver that shows nothing (offscreen, dummy) when there is
// no display. Such a driver is accepted only when it was asked for by name.
bool IsVirtualDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

bool DriverShowsWindows() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return false;
  if (!IsVirtualDriver(current)) return true;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested != nullptr && strcasecmp(requested, current) == 0;
}

// What the window's events have asked for since they were last acted on.
struct Requests {
  bool closed = false;   // the user closed the window
  bool resized = false;  // the window's size, and so its surface, changed
  bool repaint = false;  // part of the window needs painting again
};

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

// Creates the window maximized and waits until the window manager has done so
// and its size has settled. A virtual driver has no window manager to wait for.
SDL_Window* CreateMaximizedWindow(Requests& requests) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetDisplayUsableBounds: %s", SDL_GetError());
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow(kTitle, usable.x, usable.y, usable.w, usable.h,
                       SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  if (window == nullptr) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_CreateWindow: %s", SDL_GetError());
    return nullptr;
  }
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

// Copies the surface's pixels into the window's surface and sends them to the
// display.
class Painter {
 public:
  Painter(SDL_Window* window, const GraphSurface& surface) : window_(window), surface_(surface) {}

  // Fetches the window's surface anew (it changes with the window's size) and
  // maps the palette to its pixel format. False when SDL cannot give one.
  bool Attach() {
    target_ = SDL_GetWindowSurface(window_);
    if (target_ == nullptr) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetWindowSurface: %s", SDL_GetError());
      return false;
    }
    const int bytes = target_->format->BytesPerPixel;
    if (bytes < 2 || bytes > 4 || SDL_MUSTLOCK(target_)) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "unsupported window surface format %s",
                   SDL_GetPixelFormatName(target_->format->format));
      target_ = nullptr;
      return false;
    }
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      colours_[i] = SDL_MapRGB(target_->format, rgb.r, rgb.g, rgb.b);
    }
    return true;
  }

  // Redraws the whole window: every pixel of the surface, black beyond it.
  bool PaintAll() {
    if (target_ == nullptr && !Attach()) return false;
    for (int x = 0; x < surface_.width; ++x)
      surface_.dirty_columns[x].exchange(0, std::memory_order_acquire);
    SDL_FillRect(target_, nullptr, colours_[0]);
    const int columns = std::min(surface_.width, target_->w);
    const int rows = std::min(surface_.height, target_->h);
    for (int y = 0; y < rows; ++y) {
      auto* out = static_cast<uint8_t*>(target_->pixels) + static_cast<size_t>(y) * target_->pitch;
      const auto* in = &surface_.pixels[static_cast<size_t>(y) * surface_.width];
      for (int x = 0; x < columns; ++x) Put(out, x, in[x].load(std::memory_order_relaxed));
    }
    return Update(SDL_UpdateWindowSurface(window_), "SDL_UpdateWindowSurface");
  }

  // Copies the columns changed since the last paint and sends just their
  // rectangles. Does nothing when nothing changed.
  bool PaintChanged() {
    if (target_ == nullptr) return PaintAll();
    const int visible_columns = std::min(surface_.width, target_->w);
    const int rows = std::min(surface_.height, target_->h);
    rects_.clear();
    for (int x = 0; x < surface_.width; ++x) {
      if (surface_.dirty_columns[x].exchange(0, std::memory_order_acquire) == 0) continue;
      if (x >= visible_columns) continue;
      for (int y = 0; y < rows; ++y) {
        auto* out =
            static_cast<uint8_t*>(target_->pixels) + static_cast<size_t>(y) * target_->pitch;
        Put(out, x,
            surface_.pixels[static_cast<size_t>(y) * surface_.width + x].load(
                std::memory_order_relaxed));
      }
      if (!rects_.empty() && rects_.back().x + rects_.back().w == x)
        ++rects_.back().w;
      else
        rects_.push_back(SDL_Rect{x, 0, 1, rows});
    }
    if (rects_.empty()) return true;
    return Update(
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())),
        "SDL_UpdateWindowSurfaceRects");
  }

  // The window was resized: its surface must be fetched again.
  void Detach() { target_ = nullptr; }

 private:
  void Put(uint8_t* row, int x, uint8_t index) const {
    const int bytes = target_->format->BytesPerPixel;
    // Pixel values are stored in native (little-endian) order.
    std::memcpy(row + static_cast<size_t>(x) * bytes, &colours_[index], bytes);
  }

  bool Update(int result, const char* call) {
    if (result == 0) return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: %s: %s", call, SDL_GetError());
    target_ = nullptr;
    return false;
  }

  SDL_Window* const window_;
  const GraphSurface& surface_;
  SDL_Surface* target_ = nullptr;
  Uint32 colours_[256] = {};
  std::vector<SDL_Rect> rects_;
};

// Serves the window until the program closes it or the user does.
void ServeWindow(Painter& painter, Requests& requests) {
  Uint64 next_present = SDL_GetTicks64() + kPresentIntervalMs;
  while (!g_quit.load(std::memory_order_acquire)) {
    const Uint64 now = SDL_GetTicks64();
    SDL_Event event;
    int got = SDL_WaitEventTimeout(&event,
                                   now >= next_present ? 0 : static_cast<int>(next_present - now));
    for (; got != 0; got = SDL_PollEvent(&event)) Take(event, requests);
    if (requests.closed) return;
    if (requests.resized) painter.Detach();
    if (requests.repaint) {
      requests.repaint = !painter.PaintAll();
      requests.resized = false;
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    } else if (SDL_GetTicks64() >= next_present) {
      requests.repaint = !painter.PaintChanged();
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    }
  }
}

// The window thread: opens the window, hands the surface over once the window
// has been painted (or nullptr after reporting the failure), serves it, and
// shuts SDL down again.
void RunWindow(std::promise<std::shared_ptr<GraphSurface>> opened) {
  if (!DisplayNamed()) {
    std::fprintf(stderr, "%s\n", kCreationFailed);
    std::fflush(stderr);
    opened.set_value(nullptr);
    return;
  }
  // Ctrl+C and SIGTERM end the program as usual instead of closing the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface lives in the X server's shared memory, and only the
  // changed rectangles are sent. Left alone, SDL would keep it in a GL texture
  // and redraw the whole window on every update (with Mesa's software renderer
  // where there is no GPU: far slower, and a hundred megabytes more).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window is an ordinary one: it does not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_Init: %s", SDL_GetError());
    ReportFailure(kRegistrationFailed);
    opened.set_value(nullptr);
    return;
  }
  Requests requests;
  SDL_Window* window = DriverShowsWindows() ? CreateMaximizedWindow(requests) : nullptr;
  const auto fail = [&] {
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    ReportFailure(kCreationFailed);
    opened.set_value(nullptr);
  };
  SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
  if (target == nullptr) return fail();

  auto surface = std::make_shared<GraphSurface>(target->w, target->h);
  Painter painter(window, *surface);
  if (!painter.PaintAll()) return fail();
  // Closed by the user already while it was being maximized: the program still
  // gets its surface, and the window goes at once.
  if (requests.closed) surface->shown.store(false, std::memory_order_relaxed);
  opened.set_value(surface);

  ServeWindow(painter, requests);
  surface->shown.store(false, std::memory_order_relaxed);
  SDL_DestroyWindow(window);
  SDL_Quit();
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
  g_thread.join();
}
