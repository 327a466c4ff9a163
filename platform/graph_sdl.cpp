// The window behind the Graph library, on SDL2, served from a thread of its own.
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
#include <X11/Xlib.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graph_window.h"
#include "platform/palette.h"

namespace {

constexpr char kTitle[] = "Graph window application";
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

// The event that wakes the window thread, 0 while no thread can be woken.
// Guarded, so a wake-up never reaches SDL while the thread shuts it down.
std::mutex g_wake_mutex;
Uint32 g_wake_event = 0;

// Xlib's handler for a lost connection before ours, put back once SDL is shut.
XIOErrorHandler g_previous_io_handler = nullptr;

// Called from the program's thread: when the first pixel after a present
// arrives, and when the program closes the window.
void WakeWindowThread() {
  const std::lock_guard<std::mutex> lock(g_wake_mutex);
  if (g_wake_event == 0) return;
  SDL_Event event{};
  event.type = g_wake_event;
  // A full queue fails the push but wakes the thread all the same.
  SDL_PushEvent(&event);
}

void SetWakeEvent(Uint32 type) {
  const std::lock_guard<std::mutex> lock(g_wake_mutex);
  g_wake_event = type;
}

// Xlib's default ends the process with exit(), running static destructors on
// the window thread while the program's thread is still drawing. The run
// cannot go on without its display: say which one went, and end at once.
int LostXDisplay(Display* display) {
  char line[256];
  const int length =
      std::snprintf(line, sizeof line, "Graph window: lost the connection to X display %s\n",
                    display != nullptr ? DisplayString(display) : "");
  if (length > 0) {
    const ssize_t written =
        write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    static_cast<void>(written);
  }
  _exit(1);
}

// Xlib's default for a failed request also ends the process with exit(). Such
// a request names a window that has already gone: one the user closed while a
// wake-up was on its way to it, on a connection the X server serves in its own
// order. The window is gone either way, so the error changes nothing.
int IgnoreXError(Display* /*display*/, XErrorEvent* error) {
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "X error %d on request %d ignored", error->error_code,
               error->request_code);
  return 0;
}

// The same when the Wayland compositor has gone: SDL takes it for a quit.
[[noreturn]] void LostWaylandDisplay() {
  const char* name = SDL_getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr, "Graph window: lost the connection to Wayland display %s\n",
               name != nullptr && name[0] != '\0' ? name : "wayland-0");
  std::fflush(stderr);
  _exit(1);
}

// With no display to show a window on, the text goes to standard error.
void ReportNoDisplay() {
  std::fprintf(stderr, "%s\n", kCreationFailed);
  std::fflush(stderr);
}

// Tells the user that the window could not be made on a display that is
// there: a message box, or where none can be shown either, standard error.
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

// Whether a Wayland compositor could be reached at all. Without a runtime
// directory only an absolute WAYLAND_DISPLAY or a passed socket can name one;
// trying anyway just makes the Wayland client library complain on standard
// error.
bool WaylandNamable() {
  if (EnvironmentSet("XDG_RUNTIME_DIR") || EnvironmentSet("WAYLAND_SOCKET")) return true;
  const char* display = SDL_getenv("WAYLAND_DISPLAY");
  return display != nullptr && display[0] == '/';
}

bool IsWayland(const char* driver) {
  return driver != nullptr && std::strcmp(driver, "wayland") == 0;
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

// Two shared-memory buffers for the window's Wayland surface, filled from a
// copy of the whole window's pixels and sent with just the changed span
// damaged. The compositor reads a buffer until it releases it, so a present
// goes to a buffer it has released, after catching up on what changed since
// that buffer was last filled. The buffers' events come on a queue of their
// own, apart from SDL's.
class WaylandBuffers {
 public:
  WaylandBuffers() = default;
  ~WaylandBuffers() {
    Release();
    if (shm_ != nullptr) wl_shm_destroy(shm_);
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
  }
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;

  // Finds the window's surface and the compositor's wl_shm.
  bool Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetWindowWMInfo: %s", SDL_GetError());
      return false;
    }
    display_ = info.info.wl.display;
    surface_ = info.info.wl.surface;
    queue_ = wl_display_create_queue(display_);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (queue_ == nullptr || wrapper == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener kListener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
          auto* self = static_cast<WaylandBuffers*>(data);
          if (self->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
          }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &kListener, this);
    const int result = wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
    if (result < 0 || shm_ == nullptr) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "no wl_shm from the compositor");
      return false;
    }
    return true;
  }

  // Makes both buffers `width` by `height`; each must then be filled whole.
  bool Resize(int width, int height) {
    Release();
    const size_t stride = static_cast<size_t>(width) * 4;
    size_ = stride * height * 2;
    const int fd = memfd_create("graph-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size_)) != 0) {
      if (fd >= 0) close(fd);
      return false;
    }
    memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool* pool = memory_ == MAP_FAILED ? nullptr : wl_shm_create_pool(shm_, fd, size_);
    close(fd);
    if (pool == nullptr) {
      memory_ = MAP_FAILED;
      return false;
    }
    static const wl_buffer_listener kListener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    for (int i = 0; i < 2; ++i) {
      Buffer& b = buffers_[i];
      b.buffer =
          wl_shm_pool_create_buffer(pool, static_cast<int>(stride * height * i), width, height,
                                    static_cast<int>(stride), WL_SHM_FORMAT_XRGB8888);
      wl_buffer_add_listener(b.buffer, &kListener, &b);
      b.pixels = static_cast<uint8_t*>(memory_) + stride * height * i;
      b.busy = false;
      b.stale_left = 0;
      b.stale_right = width;
    }
    wl_shm_pool_destroy(pool);
    width_ = width;
    height_ = height;
    damage_left_ = 0;
    damage_right_ = width;
    return true;
  }

  // Columns [left, right) of `pixels` (the whole window, `pitch` bytes a row)
  // have changed. Sends them, with what is still owed, once a buffer is free;
  // owed() tells whether that has to wait.
  bool Present(const uint8_t* pixels, int pitch, int left, int right) {
    for (Buffer& b : buffers_) Widen(b.stale_left, b.stale_right, left, right);
    Widen(damage_left_, damage_right_, left, right);
    if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return false;
    Buffer* free = nullptr;
    for (Buffer& b : buffers_)
      if (!b.busy) free = &b;
    if (free == nullptr) return true;  // owed to the next present
    if (free->stale_left < free->stale_right) {
      const size_t bytes = static_cast<size_t>(free->stale_right - free->stale_left) * 4;
      for (int y = 0; y < height_; ++y) {
        const size_t row =
            static_cast<size_t>(y) * pitch + static_cast<size_t>(free->stale_left) * 4;
        std::memcpy(free->pixels + row, pixels + row, bytes);
      }
    }
    free->stale_left = free->stale_right = 0;
    free->busy = true;
    wl_surface_attach(surface_, free->buffer, 0, 0);
    wl_surface_damage_buffer(surface_, damage_left_, 0, damage_right_ - damage_left_, height_);
    wl_surface_commit(surface_);
    damage_left_ = damage_right_ = 0;
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
  }

  bool owed() const { return damage_left_ < damage_right_; }

  // Whether the connection to the compositor has failed for good.
  bool Lost() const { return display_ != nullptr && wl_display_get_error(display_) != 0; }

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint8_t* pixels = nullptr;
    bool busy = false;
    int stale_left = 0, stale_right = 0;  // columns changed since it was filled
  };

  static void Widen(int& left, int& right, int add_left, int add_right) {
    if (add_left >= add_right) return;
    if (left >= right) {
      left = add_left;
      right = add_right;
    } else {
      left = std::min(left, add_left);
      right = std::max(right, add_right);
    }
  }

  void Release() {
    for (Buffer& b : buffers_) {
      if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
      b = Buffer{};
    }
    if (memory_ != MAP_FAILED) munmap(memory_, size_);
    memory_ = MAP_FAILED;
  }

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  void* memory_ = MAP_FAILED;
  size_t size_ = 0;
  Buffer buffers_[2];
  int width_ = 0, height_ = 0;
  int damage_left_ = 0, damage_right_ = 0;  // changed since the last commit
};

// Copies the surface's pixels into the window's backing store and sends them
// to the display: the window's own surface, or on Wayland buffers of ours.
class Painter {
 public:
  Painter(SDL_Window* window, bool wayland) : window_(window), wayland_(wayland) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The surface whose pixels are shown; none before it exists.
  void Show(const GraphSurface* surface) { surface_ = surface; }

  // Fetches the backing store anew (it changes with the window's size) and
  // maps the palette to its pixel format. False when SDL cannot give one.
  bool Attach() { return wayland_ ? AttachWaylandBuffers() : AttachWindowSurface(); }

  // The size of the backing store: the window's client area in pixels.
  int width() const { return width_; }
  int height() const { return height_; }

  // Redraws the whole window: every pixel of the surface, black beyond it.
  bool PaintAll() {
    if (!attached_ && !Attach()) return false;
    const int columns = surface_ ? std::min(surface_->width, width_) : 0;
    const int rows = surface_ ? std::min(surface_->height, height_) : 0;
    if (surface_ != nullptr) {
      for (int x = 0; x < surface_->width; ++x)
        surface_->dirty_columns[x].exchange(0, std::memory_order_acquire);
    }
    for (int y = 0; y < height_; ++y) {
      uint8_t* out = Row(y);
      int x = 0;
      if (y < rows) {
        const auto* in = &surface_->pixels[static_cast<size_t>(y) * surface_->width];
        for (; x < columns; ++x) Put(out, x, in[x].load(std::memory_order_relaxed));
      }
      for (; x < width_; ++x) Put(out, x, 0);
    }
    const SDL_Rect all{0, 0, width_, height_};
    return Send(&all, 1);
  }

  // Copies the columns changed since the last paint and sends just their
  // rectangles. Does nothing when nothing changed; changed() tells which.
  bool PaintChanged() {
    changed_ = false;
    if (!attached_) return PaintAll();
    const int visible_columns = std::min(surface_->width, width_);
    const int rows = std::min(surface_->height, height_);
    rects_.clear();
    for (int x = 0; x < surface_->width; ++x) {
      if (surface_->dirty_columns[x].exchange(0, std::memory_order_acquire) == 0) continue;
      changed_ = true;
      if (x >= visible_columns) continue;
      for (int y = 0; y < rows; ++y) {
        Put(Row(y), x,
            surface_->pixels[static_cast<size_t>(y) * surface_->width + x].load(
                std::memory_order_relaxed));
      }
      if (!rects_.empty() && rects_.back().x + rects_.back().w == x)
        ++rects_.back().w;
      else
        rects_.push_back(SDL_Rect{x, 0, 1, rows});
    }
    if (rects_.empty()) {
      // What could not be sent last time.
      if (!owed()) return true;
      rects_.push_back(SDL_Rect{0, 0, 0, rows});
    }
    return Send(rects_.data(), static_cast<int>(rects_.size()));
  }

  bool changed() const { return changed_; }
  // Whether changes are still to be sent (on Wayland, no buffer was free).
  bool owed() const { return wayland_ && buffers_.owed(); }
  // Whether the display connection is gone (Wayland; Xlib never returns).
  bool Lost() const { return wayland_ && buffers_.Lost(); }

  // The window was resized: its backing store must be fetched again.
  void Detach() { attached_ = false; }

 private:
  bool AttachWindowSurface() {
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
    MapPalette(target->format);
    pixels_ = static_cast<uint8_t*>(target->pixels);
    pitch_ = target->pitch;
    bytes_ = bytes;
    width_ = target->w;
    height_ = target->h;
    attached_ = true;
    return true;
  }

  bool AttachWaylandBuffers() {
    if (!opened_ && !(opened_ = buffers_.Open(window_))) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (w <= 0 || h <= 0 || !buffers_.Resize(w, h)) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "no Wayland buffers of %d x %d", w, h);
      return false;
    }
    staging_.assign(static_cast<size_t>(w) * h, 0);
    SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
    if (format == nullptr) return false;
    MapPalette(format);
    SDL_FreeFormat(format);
    pixels_ = reinterpret_cast<uint8_t*>(staging_.data());
    pitch_ = w * 4;
    bytes_ = 4;
    width_ = w;
    height_ = h;
    attached_ = true;
    return true;
  }

  void MapPalette(const SDL_PixelFormat* format) {
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      colours_[i] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
    }
  }

  uint8_t* Row(int y) const { return pixels_ + static_cast<size_t>(y) * pitch_; }

  void Put(uint8_t* row, int x, uint8_t index) const {
    // Pixel values are stored in native (little-endian) order.
    std::memcpy(row + static_cast<size_t>(x) * bytes_, &colours_[index], bytes_);
  }

  bool Send(const SDL_Rect* rects, int count) {
    if (!wayland_) {
      return Update(SDL_UpdateWindowSurfaceRects(window_, rects, count),
                    "SDL_UpdateWindowSurfaceRects");
    }
    const int left = rects[0].x;
    const int right = rects[count - 1].x + rects[count - 1].w;
    if (buffers_.Present(pixels_, pitch_, left, right)) return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: the Wayland connection failed");
    attached_ = false;
    return false;
  }

  bool Update(int result, const char* call) {
    if (result == 0) return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: %s: %s", call, SDL_GetError());
    attached_ = false;
    return false;
  }

  SDL_Window* const window_;
  const bool wayland_;
  const GraphSurface* surface_ = nullptr;
  WaylandBuffers buffers_;
  bool opened_ = false;
  std::vector<Uint32> staging_;
  bool attached_ = false;
  uint8_t* pixels_ = nullptr;
  int pitch_ = 0;
  int bytes_ = 4;
  int width_ = 0;
  int height_ = 0;
  Uint32 colours_[256] = {};
  bool changed_ = false;
  std::vector<SDL_Rect> rects_;
};

// Serves the window until the program closes it or the user does. While
// pixels arrive, what changed is presented once per present interval; once a
// present finds nothing new, the thread waits without a time limit until an
// event or the next pixel wakes it.
//
// A pixel stored just as the thread took the pending flag may have found the
// flag still set and not woken the thread: so the thread goes to sleep only
// after a present that found the flag clear, one interval after the last one
// that found it set.
void ServeWindow(Painter& painter, GraphSurface& surface, Requests& requests) {
  Uint64 next_present = SDL_GetTicks64() + kPresentIntervalMs;
  bool drawing = true;
  while (!g_quit.load(std::memory_order_acquire)) {
    SDL_Event event;
    int got;
    if (drawing || requests.repaint) {
      const Uint64 now = SDL_GetTicks64();
      got = SDL_WaitEventTimeout(&event,
                                 now >= next_present ? 0 : static_cast<int>(next_present - now));
    } else {
      got = SDL_WaitEvent(&event);
    }
    for (; got != 0; got = SDL_PollEvent(&event)) Take(event, requests);
    if (requests.closed || painter.Lost()) return;
    if (requests.resized) painter.Detach();
    if (surface.pending.load(std::memory_order_relaxed)) drawing = true;
    if (requests.repaint) {
      surface.pending.store(false, std::memory_order_seq_cst);
      requests.repaint = !painter.PaintAll();
      requests.resized = false;
      drawing = true;
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    } else if (drawing && SDL_GetTicks64() >= next_present) {
      const bool was_pending = surface.pending.exchange(false, std::memory_order_acq_rel);
      requests.repaint = !painter.PaintChanged();
      drawing = was_pending || painter.changed() || painter.owed();
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    }
  }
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
  XSetIOErrorHandler(g_previous_io_handler);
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
  // Before SDL_Init, so that SDL's own handler, which passes errors on to the
  // one it found, passes them on to ours.
  XSetErrorHandler(IgnoreXError);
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
  g_previous_io_handler = XSetIOErrorHandler(LostXDisplay);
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

  ServeWindow(*painter, *surface, requests);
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
