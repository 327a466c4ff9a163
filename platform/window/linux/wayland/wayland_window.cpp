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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/linux/back_ends.h"
#include "platform/window/linux/display_choice.h"
#include "platform/window/linux/wayland/wayland_buffers.h"
#include "platform/window/linux/wayland/wayland_deadline.h"
#include "platform/window/linux/wayland/wayland_messages.h"
#include "platform/window/linux/window_placement.h"
#include "platform/window/linux/window_serve.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

// The desktop entry's ID (org.example.tesmirov.desktop, less its suffix), by
// which compositors find the program's name and icon.
constexpr char kAppId[] = TESMIROV_APP_ID;
// The versions the window binds: wl_surface's damage_buffer came with
// wl_compositor 4 (set_buffer_scale with 3), wl_output's scale and done
// events with 2.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kOutputVersion = 2;
// A window's size where the compositor leaves it to us.
constexpr int kFallbackWidth = 1024, kFallbackHeight = 768;

// States in which the compositor has fixed the window's size: the size it
// chose is final at once, without waiting kSizeSettled.
constexpr int kPlacedStates = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                              LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                              LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;

struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;
  int scale = 1;
  int pending_scale = 1;
  int mode_width = 0, mode_height = 0;
};

// The connection, the window's objects and what the compositor has said of
// them. The listeners below fill it in as the compositor's events come; while
// the window thread waits, they also note in `requests` what the events ask
// of the window.
struct WaylandWindow {
  WaylandWindow() = default;
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // The window's size in device pixels.
  int width() const { return content_width * scale; }
  int height() const { return content_height * scale; }
  bool Lost() const { return display != nullptr && wl_display_get_error(display) != 0; }

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::vector<Output> outputs;
  std::vector<wl_output*> entered;  // the outputs the surface is on
  wl_surface* surface = nullptr;
  libdecor* decor = nullptr;
  libdecor_frame* frame = nullptr;
  int wake_fd = -1;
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

WaylandWindow::~WaylandWindow() {
  if (frame != nullptr) libdecor_frame_unref(frame);
  if (decor != nullptr) libdecor_unref(decor);
  if (surface != nullptr) wl_surface_destroy(surface);
  for (const Output& o : outputs) wl_output_destroy(o.output);
  if (compositor != nullptr) wl_compositor_destroy(compositor);
  if (registry != nullptr) wl_registry_destroy(registry);
  if (display != nullptr) {
    // The window has gone once the compositor has taken its destruction; a
    // compositor that does not say so in time is left, the connection closed.
    if (!Lost()) {
      deadline.Arm(wl_display_get_fd(display));
      wl_display_roundtrip(display);
    }
    deadline.Disarm();
    wl_display_disconnect(display);
  }
  if (wake_fd >= 0) close(wake_fd);
}

WaylandWindow& WindowOf(void* data) { return *static_cast<WaylandWindow*>(data); }

Output* FindOutput(WaylandWindow& window, wl_output* output) {
  for (Output& o : window.outputs)
    if (o.output == output) return &o;
  return nullptr;
}

// The largest scale of the outputs the window is on, so that it is sharp on
// each; before it is on any, the largest of all.
void UpdateScale(WaylandWindow& window) {
  int scale = 1;
  for (const Output& o : window.outputs) {
    if (window.entered.empty() ||
        std::find(window.entered.begin(), window.entered.end(), o.output) != window.entered.end())
      scale = std::max(scale, o.scale);
  }
  if (scale == window.scale) return;
  window.scale = scale;
  if (window.requests != nullptr) window.requests->resized = window.requests->repaint = true;
}

// wl_output, bound at kOutputVersion: name and description never come. Each
// output says its current mode and scale, then that it is done.

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

void OutputMode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height,
                int32_t) {
  Output* o = FindOutput(WindowOf(data), output);
  if (o != nullptr && (flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    o->mode_width = width;
    o->mode_height = height;
  }
}

void OutputDone(void* data, wl_output* output) {
  Output* o = FindOutput(WindowOf(data), output);
  if (o == nullptr) return;
  o->scale = std::max(1, o->pending_scale);
  UpdateScale(WindowOf(data));
}

void OutputScale(void* data, wl_output* output, int32_t factor) {
  Output* o = FindOutput(WindowOf(data), output);
  if (o != nullptr) o->pending_scale = factor;
}

const wl_output_listener kOutputListener = {
    .geometry = OutputGeometry,
    .mode = OutputMode,
    .done = OutputDone,
    .scale = OutputScale,
    .name = nullptr,
    .description = nullptr,
};

// wl_registry: the compositor, and every output as it comes and goes.

void RegistryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t version) {
  WaylandWindow& window = WindowOf(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= kCompositorVersion &&
      window.compositor == nullptr) {
    window.compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, kCompositorVersion));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= kOutputVersion) {
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, kOutputVersion));
    window.outputs.push_back(o);
    wl_output_add_listener(o.output, &kOutputListener, &window);
  }
}

void RegistryGlobalRemove(void* data, wl_registry*, uint32_t name) {
  WaylandWindow& window = WindowOf(data);
  for (auto it = window.outputs.begin(); it != window.outputs.end(); ++it) {
    if (it->name != name) continue;
    std::erase(window.entered, it->output);
    wl_output_destroy(it->output);
    window.outputs.erase(it);
    UpdateScale(window);
    return;
  }
}

const wl_registry_listener kRegistryListener = {
    .global = RegistryGlobal,
    .global_remove = RegistryGlobalRemove,
};

// wl_surface: the outputs it is shown on, which set its scale.

void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
  WaylandWindow& window = WindowOf(data);
  if (FindOutput(window, output) == nullptr) return;
  window.entered.push_back(output);
  UpdateScale(window);
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
  WaylandWindow& window = WindowOf(data);
  std::erase(window.entered, output);
  UpdateScale(window);
}

const wl_surface_listener kSurfaceListener = {
    .enter = SurfaceEnter,
    .leave = SurfaceLeave,
};

// libdecor's frame: the size and state the compositor gives the window, the
// user's close, and libdecor's own commits.

void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
  WaylandWindow& window = WindowOf(data);
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  libdecor_configuration_get_window_state(configuration, &state);
  int width = 0, height = 0;
  const bool sized = libdecor_configuration_get_content_size(configuration, frame, &width, &height);
  if (!sized || width <= 0 || height <= 0) {
    width = window.content_width;
    height = window.content_height;
    if (width <= 0 || height <= 0) {
      // No size of the compositor's: the largest output's, in logical pixels.
      width = kFallbackWidth;
      height = kFallbackHeight;
      for (const Output& o : window.outputs) {
        if (o.mode_width / o.scale > width) width = o.mode_width / o.scale;
        if (o.mode_height / o.scale > height) height = o.mode_height / o.scale;
      }
    }
  } else {
    window.sized = true;
    window.sized_at = std::chrono::steady_clock::now();
  }
  window.placed = (state & kPlacedStates) != 0 && sized;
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
  const bool resized = width != window.content_width || height != window.content_height;
  window.content_width = width;
  window.content_height = height;
  window.configured = true;
  if (window.requests != nullptr) {
    if (resized) window.requests->resized = true;
    // The acknowledged configure takes effect with the next commit of a buffer.
    window.requests->repaint = true;
  }
}

void FrameClose(libdecor_frame*, void* data) {
  WaylandWindow& window = WindowOf(data);
  if (window.requests != nullptr) window.requests->closed = true;
}

void FrameCommit(libdecor_frame*, void* data) { wl_surface_commit(WindowOf(data).surface); }

// libdecor itself: an error leaves the window unconfigured, and its creation
// fails; nothing else can be done about it.

void DecorError(libdecor*, libdecor_error error, const char* message) {
  if (WaylandDebug())
    std::fprintf(stderr, "libdecor error %d: %s\n", static_cast<int>(error), message);
}

// The slots left out are libdecor's reserved ones, which the language zeroes,
// and the popups' dismissal: the window has no popups. GCC 12 counts the
// reserved slots as missing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const libdecor_frame_interface kFrameInterface = {
    .configure = FrameConfigure,
    .close = FrameClose,
    .commit = FrameCommit,
    .dismiss_popup = nullptr,
};

const libdecor_interface kDecorInterface = {
    .error = DecorError,
};
#pragma GCC diagnostic pop

// The compositor as the user named it, for what the user is told.
std::string CompositorName() {
  if (PassedWaylandSocket() >= 0) return "passed in WAYLAND_SOCKET";
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return std::string("at ") + (name != nullptr && name[0] != '\0' ? name : "wayland-0");
}

// Notes why the start failed on a connection that was made, and returns false.
bool Unanswered(WaylandWindow& window) {
  window.deadline.Disarm();
  if (window.deadline.Expired()) {
    NoteFailure("the Wayland compositor " + CompositorName() + " did not answer within " +
                std::to_string(kWaylandAnswerTimeout.count() / 1000) + " seconds");
  } else {
    NoteFailure("the connection to the Wayland compositor " + CompositorName() + " failed");
  }
  return false;
}

// Connects: to the socket WAYLAND_SOCKET passes where it passes one, else to
// the compositor WAYLAND_DISPLAY names. A WAYLAND_SOCKET that passes none is
// set aside first: the Wayland client library would take it all the same,
// descriptor 1 (standard output) as readily as any other, and close it where
// it is not a compositor's.
wl_display* Connect() {
  const int passed = PassedWaylandSocket();
  if (passed < 0) {
    unsetenv("WAYLAND_SOCKET");
    return wl_display_connect(nullptr);
  }
  // As the library does with the socket it takes: not passed on again.
  unsetenv("WAYLAND_SOCKET");
  const int flags = fcntl(passed, F_GETFD);
  if (flags >= 0) fcntl(passed, F_SETFD, flags | FD_CLOEXEC);
  return wl_display_connect_to_fd(passed);
}

// Connects, and shows the window asking for it maximized. False, with the
// reason noted, when the compositor cannot be reached, does not answer within
// kWaylandAnswerTimeout or lacks what the window needs. The deadline stays
// armed until the window is configured (Place).
bool Open(WaylandWindow& window) {
  window.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (window.wake_fd < 0) {
    NoteFailure("no eventfd to wake the window thread with");
    return false;
  }
  CatchWaylandMessages();
  const std::string name = CompositorName();
  window.display = Connect();
  if (window.display == nullptr) {
    NoteFailure("no Wayland compositor can be reached " + name);
    return false;
  }
  window.deadline.Arm(wl_display_get_fd(window.display));
  window.registry = wl_display_get_registry(window.display);
  if (window.registry == nullptr) return Unanswered(window);
  wl_registry_add_listener(window.registry, &kRegistryListener, &window);
  // The globals, then what the outputs say of themselves.
  if (wl_display_roundtrip(window.display) < 0 || wl_display_roundtrip(window.display) < 0)
    return Unanswered(window);
  if (window.compositor == nullptr) {
    NoteFailure("the Wayland compositor " + name + " offers no wl_compositor of version " +
                std::to_string(kCompositorVersion));
    return false;
  }
  window.surface = wl_compositor_create_surface(window.compositor);
  if (window.surface == nullptr) return Unanswered(window);
  wl_surface_add_listener(window.surface, &kSurfaceListener, &window);
  UpdateScale(window);
  window.decor = NewDecor(window.display, &kDecorInterface);
  if (window.decor == nullptr) return false;
  // libdecor makes the frame's toplevel only once it has the compositor's
  // globals.
  if (wl_display_roundtrip(window.display) < 0) return Unanswered(window);
  // libdecor 0.1 takes the interface without const, and keeps and reads it as
  // const.
  window.frame =
      libdecor_decorate(window.decor, window.surface,
                        const_cast<libdecor_frame_interface*>(&kFrameInterface), &window);
  if (window.frame == nullptr || libdecor_frame_get_xdg_toplevel(window.frame) == nullptr) {
    NoteFailure("libdecor cannot frame the window on the Wayland compositor " + name);
    return false;
  }
  libdecor_frame_set_title(window.frame, kWindowTitle);
  libdecor_frame_set_app_id(window.frame, kAppId);
  libdecor_frame_set_maximized(window.frame);
  libdecor_frame_map(window.frame);
  return wl_display_flush(window.display) >= 0 || Unanswered(window);
}

// Waits at most `timeout_ms` (no limit when negative) for the compositor's
// events or a wake-up, and takes the events, noting in `requests` what they
// ask for.
void Wait(WaylandWindow& window, int timeout_ms, Requests& requests) {
  window.requests = &requests;
  while (wl_display_prepare_read(window.display) != 0) wl_display_dispatch_pending(window.display);
  wl_display_flush(window.display);
  pollfd fds[2] = {{wl_display_get_fd(window.display), POLLIN, 0}, {window.wake_fd, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0 && fds[0].revents != 0)
    wl_display_read_events(window.display);
  else
    wl_display_cancel_read(window.display);
  if ((fds[1].revents & POLLIN) != 0) {
    uint64_t count;
    const ssize_t got = read(window.wake_fd, &count, sizeof count);
    static_cast<void>(got);
  }
  wl_display_dispatch_pending(window.display);
  window.requests = nullptr;
}

// Shared-memory buffers at the window's size in device pixels, the palette in
// XRGB8888. The window paints straight into them.
class ShmStore : public BackingStore {
 public:
  explicit ShmStore(WaylandWindow& window) : window_(window) {}

  bool Attach(Canvas& canvas) override {
    if (!opened_ && !(opened_ = buffers_.Open(window_.display, window_.surface))) {
      NoteFailure("the Wayland compositor " + CompositorName() + " offers no wl_shm");
      return false;
    }
    const int w = window_.width(), h = window_.height();
    if (w <= 0 || h <= 0 || !buffers_.Resize(w, h)) {
      NoteFailure("no shared memory for buffers of " + std::to_string(w) + "x" + std::to_string(h) +
                  " pixels");
      return false;
    }
    // Takes effect with the first buffer at this size.
    wl_surface_set_buffer_scale(window_.surface, window_.scale);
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

// Waits until the compositor has placed the window (or kPlaceTimeout is up),
// painting it black meanwhile so that it is shown. False, with the reason
// noted, when it was never configured or the connection failed.
bool Place(WaylandWindow& window, Painter& painter, Requests& requests) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kPlaceTimeout;
  while (!requests.closed && !window.Lost()) {
    // Configured, the window is up: from here on every wait has a limit.
    if (window.configured) window.deadline.Disarm();
    const Clock::time_point now = Clock::now();
    if (now >= deadline ||
        (window.configured &&
         (window.placed || (window.sized && now - window.sized_at >= kSizeSettled))))
      break;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (window.sized)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(kSizeSettled));
    Wait(window, static_cast<int>(wait.count()), requests);
    if (requests.resized) painter.Detach();
    // Shown, even black, so that the compositor says which output it is on.
    if (requests.repaint && window.configured) painter.PaintAll();
    requests.resized = requests.repaint = false;
  }
  if (window.Lost()) return Unanswered(window);
  window.deadline.Disarm();
  if (!window.configured) {
    NoteFailure("the Wayland compositor " + CompositorName() + " did not configure the window");
    return false;
  }
  return true;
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
    NoteFailure(
        "no Wayland compositor can be named: XDG_RUNTIME_DIR is unset and WAYLAND_DISPLAY is not "
        "an absolute path");
    ReportFailure(kCreationFailed, nullptr);
    opened.set_value(nullptr);
    return true;
  }
  bool served = false;
  {
    WaylandWindow window;
    if (Open(window)) {
      const int wake_fd = window.wake_fd;
      SetWaker([wake_fd] {
        const uint64_t one = 1;
        const ssize_t written = write(wake_fd, &one, sizeof one);
        static_cast<void>(written);
      });
      ShmStore store(window);
      Painter painter(store);
      Requests requests;
      if (Place(window, painter, requests)) {
        served = HandOverAndServe(
            painter, requests, opened, quit,
            [&window](int timeout_ms, Requests& r) { Wait(window, timeout_ms, r); });
      }
      SetWaker(nullptr);
      // No window to go on with, as with a lost X display.
      if (window.Lost() && served) LostWaylandDisplay();
    }
    if (served) return true;
    if (x11_after) {
      NoteFailure("");
      return false;
    }
    // At once, before the connection is taken down; on standard error whether
    // a compositor answered or not: the window has no message box of its own.
    ReportFailure(kCreationFailed, nullptr);
  }
  opened.set_value(nullptr);
  return true;
}
