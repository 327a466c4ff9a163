// The window as a Wayland client of our own: a wl_surface in a libdecor frame,
// filled through shared-memory buffers. libdecor asks the compositor for its
// decorations where it offers them and draws its own where it wants the
// client to (as wlroots compositors such as cage answer); no OpenGL is
// involved anywhere. The surface is drawn at device pixels, its buffer scale
// following the outputs it is shown on.
#include <fcntl.h>
#include <libdecor.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/wayland/wayland_buffers.h"
#include "platform/window/window_display.h"
#include "platform/window/window_placement.h"
#include "platform/window/window_report.h"
#include "platform/window/window_run.h"
#include "platform/window/window_serve.h"
#include "platform/window/window_texts.h"

namespace {

constexpr char kAppId[] = "tesmirov";
// A window's size where the compositor leaves it to us.
constexpr int kFallbackWidth = 1024, kFallbackHeight = 768;

// States in which the compositor has fixed the window's size: the size it
// chose is final at once, without waiting kSizeSettled.
constexpr int kPlacedStates = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                              LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                              LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;

// The Wayland client library's and libdecor's messages are for whoever debugs
// the window, not for the program's standard error.
bool WaylandDebug() { return std::getenv("TESMIROV_WAYLAND_DEBUG") != nullptr; }

void LogWayland(const char* format, va_list args) {
  if (!WaylandDebug()) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  line[std::strcspn(line, "\n")] = '\0';
  std::fprintf(stderr, "wayland: %s\n", line);
}

// libdecor 0.1 writes to standard error what it misses among its plugins while
// it starts ("No plugins found, falling back on no decorations" where there is
// none), with no way to hand its messages elsewhere. They are caught here and
// shown only where the Wayland client library's are. The program's own thread
// waits for the window meanwhile, so nothing else of ours is caught with them.
libdecor* NewDecor(wl_display* display, libdecor_interface* interface) {
  std::fflush(stderr);
  int caught[2];
  if (pipe2(caught, O_CLOEXEC | O_NONBLOCK) != 0) return libdecor_new(display, interface);
  const int saved = dup(STDERR_FILENO);
  if (saved < 0 || dup2(caught[1], STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(caught[0]);
    close(caught[1]);
    return libdecor_new(display, interface);
  }
  libdecor* decor = libdecor_new(display, interface);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(caught[1]);
  std::string text;
  char chunk[1024];
  for (ssize_t n; (n = read(caught[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<size_t>(n));
  }
  close(caught[0]);
  if (!WaylandDebug()) return decor;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) {
      std::fprintf(stderr, "libdecor: %.*s\n", static_cast<int>(end), rest.data());
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return decor;
}

struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;
  int scale = 1;
  int pending_scale = 1;
  int mode_width = 0, mode_height = 0;
};

class WaylandWindow {
 public:
  WaylandWindow() = default;
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // Connects, and shows the window asking for it maximized. False when the
  // compositor cannot be reached or lacks what the window needs.
  bool Open();

  // Waits until the compositor has placed the window (or the time for that is
  // up), painting it black meanwhile so that it is shown.
  bool Place(Painter& painter, Requests& requests);

  void Wait(int timeout_ms, Requests& requests);

  int width() const { return content_width_ * scale_; }
  int height() const { return content_height_ * scale_; }
  int scale() const { return scale_; }
  wl_display* display() const { return display_; }
  wl_surface* surface() const { return surface_; }
  bool Lost() const { return display_ != nullptr && wl_display_get_error(display_) != 0; }
  int wake_fd() const { return wake_fd_; }

 private:
  static void Configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
  static void Close(libdecor_frame*, void* data);
  static void Commit(libdecor_frame*, void* data);
  static void Error(libdecor*, libdecor_error error, const char* message);
  void UpdateScale();
  Output* Find(wl_output* output);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  std::vector<Output> outputs_;
  std::vector<wl_output*> entered_;
  wl_surface* surface_ = nullptr;
  libdecor* decor_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  int wake_fd_ = -1;

  Requests* requests_ = nullptr;  // while waiting: where events are noted
  bool configured_ = false;
  bool placed_ = false;  // the compositor fixed the size (maximized, tiled, ...)
  std::chrono::steady_clock::time_point sized_at_{};  // last configure with a size
  bool sized_ = false;
  int content_width_ = 0, content_height_ = 0;  // logical pixels
  int scale_ = 1;
};

// Shared-memory buffers at the window's size in device pixels, the palette in
// XRGB8888. The window paints straight into them.
class ShmStore : public BackingStore {
 public:
  explicit ShmStore(WaylandWindow& window) : window_(window) {}

  bool Attach(Canvas& canvas) override {
    if (!opened_ && !(opened_ = buffers_.Open(window_.display(), window_.surface()))) return false;
    const int w = window_.width(), h = window_.height();
    if (w <= 0 || h <= 0 || !buffers_.Resize(w, h)) return false;
    // Takes effect with the first buffer at this size.
    wl_surface_set_buffer_scale(window_.surface(), window_.scale());
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      canvas.colours[i] = uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
    }
    canvas.pixels = nullptr;
    canvas.pitch = w * 4;
    canvas.bytes = 4;
    canvas.width = w;
    canvas.height = h;
    return true;
  }

  bool Prepare(Canvas& canvas, ColumnSpan& stale) override {
    canvas.pixels = buffers_.Acquire(stale.left, stale.right);
    return canvas.pixels != nullptr;
  }

  bool Send(const std::vector<ColumnSpan>& spans, int /*rows*/) override {
    return buffers_.Commit(spans.front().left, spans.back().right);
  }

  bool Lost() const override { return window_.Lost(); }

 private:
  WaylandWindow& window_;
  WaylandBuffers buffers_;
  bool opened_ = false;
};

WaylandWindow::~WaylandWindow() {
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (decor_ != nullptr) libdecor_unref(decor_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  for (const Output& o : outputs_) wl_output_destroy(o.output);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) {
    // The window has gone once the compositor has taken its destruction.
    if (!Lost()) wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool WaylandWindow::Open() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  wl_log_set_handler_client(LogWayland);
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) return false;

  // Bound at version 2: name and description never come.
  static wl_output_listener kOutputListener{};
  kOutputListener.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                const char*, const char*, int32_t) {};
  kOutputListener.mode = [](void* data, wl_output* output, uint32_t flags, int32_t width,
                            int32_t height, int32_t) {
    Output* o = static_cast<WaylandWindow*>(data)->Find(output);
    if (o != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
      o->mode_width = width;
      o->mode_height = height;
    }
  };
  kOutputListener.done = [](void* data, wl_output* output) {
    auto* self = static_cast<WaylandWindow*>(data);
    Output* o = self->Find(output);
    if (o == nullptr) return;
    o->scale = std::max(1, o->pending_scale);
    self->UpdateScale();
  };
  kOutputListener.scale = [](void* data, wl_output* output, int32_t factor) {
    Output* o = static_cast<WaylandWindow*>(data)->Find(output);
    if (o != nullptr) o->pending_scale = factor;
  };
  static const wl_registry_listener kRegistryListener = {
      [](void* data, wl_registry* registry, uint32_t name, const char* interface,
         uint32_t version) {
        auto* self = static_cast<WaylandWindow*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4 &&
            self->compositor_ == nullptr) {
          self->compositor_ = static_cast<wl_compositor*>(
              wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
          Output o;
          o.name = name;
          o.output =
              static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
          self->outputs_.push_back(o);
          wl_output_add_listener(o.output, &kOutputListener, self);
        }
      },
      [](void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<WaylandWindow*>(data);
        for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
          if (it->name != name) continue;
          std::erase(self->entered_, it->output);
          wl_output_destroy(it->output);
          self->outputs_.erase(it);
          self->UpdateScale();
          return;
        }
      }};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) return false;
  if (compositor_ == nullptr) return false;

  surface_ = wl_compositor_create_surface(compositor_);
  static const wl_surface_listener kSurfaceListener = {
      [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandWindow*>(data);
        if (self->Find(output) == nullptr) return;
        self->entered_.push_back(output);
        self->UpdateScale();
      },
      [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandWindow*>(data);
        std::erase(self->entered_, output);
        self->UpdateScale();
      }};
  wl_surface_add_listener(surface_, &kSurfaceListener, this);
  UpdateScale();

  // Zero beyond what is set: libdecor's reserved slots, unused events.
  static libdecor_interface kDecorInterface{};
  kDecorInterface.error = Error;
  decor_ = NewDecor(display_, &kDecorInterface);
  if (decor_ == nullptr) return false;
  static libdecor_frame_interface kFrameInterface{};
  kFrameInterface.configure = Configure;
  kFrameInterface.close = Close;
  kFrameInterface.commit = Commit;
  // libdecor makes the frame's toplevel only once it has the compositor's
  // globals.
  if (wl_display_roundtrip(display_) < 0) return false;
  frame_ = libdecor_decorate(decor_, surface_, &kFrameInterface, this);
  if (frame_ == nullptr || libdecor_frame_get_xdg_toplevel(frame_) == nullptr) return false;
  libdecor_frame_set_title(frame_, kWindowTitle);
  libdecor_frame_set_app_id(frame_, kAppId);
  libdecor_frame_set_maximized(frame_);
  libdecor_frame_map(frame_);
  return wl_display_flush(display_) >= 0;
}

bool WaylandWindow::Place(Painter& painter, Requests& requests) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kPlaceTimeout;
  while (!requests.closed && !Lost()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline ||
        (configured_ && (placed_ || (sized_ && now - sized_at_ >= kSizeSettled))))
      break;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (sized_) wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(kSizeSettled));
    Wait(static_cast<int>(wait.count()), requests);
    if (requests.resized) painter.Detach();
    // Shown, even black, so that the compositor says which output it is on.
    if (requests.repaint && configured_) painter.PaintAll();
    requests.resized = requests.repaint = false;
  }
  return configured_ && !Lost();
}

void WaylandWindow::Wait(int timeout_ms, Requests& requests) {
  requests_ = &requests;
  while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0 && fds[0].revents != 0)
    wl_display_read_events(display_);
  else
    wl_display_cancel_read(display_);
  if ((fds[1].revents & POLLIN) != 0) {
    uint64_t count;
    const ssize_t got = read(wake_fd_, &count, sizeof count);
    static_cast<void>(got);
  }
  wl_display_dispatch_pending(display_);
  requests_ = nullptr;
}

void WaylandWindow::Configure(libdecor_frame* frame, libdecor_configuration* configuration,
                              void* data) {
  auto* self = static_cast<WaylandWindow*>(data);
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  libdecor_configuration_get_window_state(configuration, &state);
  int width = 0, height = 0;
  const bool sized = libdecor_configuration_get_content_size(configuration, frame, &width, &height);
  if (!sized || width <= 0 || height <= 0) {
    width = self->content_width_;
    height = self->content_height_;
    if (width <= 0 || height <= 0) {
      // No size of the compositor's: the largest output's, in logical pixels.
      width = kFallbackWidth;
      height = kFallbackHeight;
      for (const Output& o : self->outputs_) {
        if (o.mode_width / o.scale > width) width = o.mode_width / o.scale;
        if (o.mode_height / o.scale > height) height = o.mode_height / o.scale;
      }
    }
  } else {
    self->sized_ = true;
    self->sized_at_ = std::chrono::steady_clock::now();
  }
  self->placed_ = (state & kPlacedStates) != 0 && sized;
  libdecor_state* committed = libdecor_state_new(width, height);
  libdecor_frame_commit(frame, committed, configuration);
  libdecor_state_free(committed);
  // libdecor makes its decorations at the first commit, and until then leaves
  // them out of the content size: a maximized window would then be too tall
  // for the state it is in. Measured again with them, the size is committed
  // once more (without a second acknowledgement) before the surface is.
  int decorated_width = 0, decorated_height = 0;
  if (sized &&
      libdecor_configuration_get_content_size(configuration, frame, &decorated_width,
                                              &decorated_height) &&
      decorated_width > 0 && decorated_height > 0 &&
      (decorated_width != width || decorated_height != height)) {
    width = decorated_width;
    height = decorated_height;
    committed = libdecor_state_new(width, height);
    libdecor_frame_commit(frame, committed, nullptr);
    libdecor_state_free(committed);
  }
  const bool resized = width != self->content_width_ || height != self->content_height_;
  self->content_width_ = width;
  self->content_height_ = height;
  self->configured_ = true;
  if (self->requests_ != nullptr) {
    if (resized) self->requests_->resized = true;
    // The acknowledged configure takes effect with the next commit of a buffer.
    self->requests_->repaint = true;
  }
}

void WaylandWindow::Close(libdecor_frame*, void* data) {
  auto* self = static_cast<WaylandWindow*>(data);
  if (self->requests_ != nullptr) self->requests_->closed = true;
}

void WaylandWindow::Commit(libdecor_frame*, void* data) {
  wl_surface_commit(static_cast<WaylandWindow*>(data)->surface_);
}

void WaylandWindow::Error(libdecor*, libdecor_error error, const char* message) {
  // Nothing the window can do about it: it will not be configured, and its
  // creation fails.
  if (WaylandDebug())
    std::fprintf(stderr, "libdecor error %d: %s\n", static_cast<int>(error), message);
}

Output* WaylandWindow::Find(wl_output* output) {
  for (Output& o : outputs_)
    if (o.output == output) return &o;
  return nullptr;
}

// The largest scale of the outputs the window is on, so that it is sharp on
// each; before it is on any, the largest of all.
void WaylandWindow::UpdateScale() {
  int scale = 1;
  for (const Output& o : outputs_) {
    if (entered_.empty() || std::find(entered_.begin(), entered_.end(), o.output) != entered_.end())
      scale = std::max(scale, o.scale);
  }
  if (scale == scale_) return;
  scale_ = scale;
  if (requests_ != nullptr) requests_->resized = requests_->repaint = true;
}

// The same as a lost X display when the Wayland compositor has gone.
[[noreturn]] void LostWaylandDisplay() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  ReportLostDisplay("Wayland", name != nullptr && name[0] != '\0' ? name : "wayland-0");
}

}  // namespace

bool RunWaylandWindow(SurfaceOpened& opened, const std::atomic<bool>& quit, bool x11_after) {
  // Without a runtime directory only an absolute WAYLAND_DISPLAY or a passed
  // socket names a compositor.
  if (!WaylandNamable()) {
    if (x11_after) return false;
    ReportNoDisplay();
    opened.set_value(nullptr);
    return true;
  }
  bool served = false;
  {
    WaylandWindow window;
    if (window.Open()) {
      const int wake_fd = window.wake_fd();
      SetWaker([wake_fd] {
        const uint64_t one = 1;
        const ssize_t written = write(wake_fd, &one, sizeof one);
        static_cast<void>(written);
      });
      ShmStore store(window);
      Painter painter(store);
      Requests requests;
      if (window.Place(painter, requests)) {
        served = HandOverAndServe(
            painter, requests, opened, quit,
            [&window](int timeout_ms, Requests& r) { window.Wait(timeout_ms, r); });
      }
      SetWaker(nullptr);
      // No window to go on with, as with a lost X display.
      if (window.Lost() && served) LostWaylandDisplay();
    }
  }
  if (served) return true;
  if (x11_after) return false;
  // On standard error whether a compositor answered or not: the window has no
  // message box of its own.
  ReportFailure(kCreationFailed, nullptr);
  opened.set_value(nullptr);
  return true;
}
