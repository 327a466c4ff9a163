// The Wayland window's surface: a wl_surface in a libdecor frame, shown
// maximized and drawn from shared-memory buffers at device pixels, and its
// placement by the compositor. libdecor asks the compositor for its
// decorations where it offers them and draws its own where it wants the
// client to (as wlroots compositors such as cage answer).
#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/linux/wayland/wayland_messages.h"
#include "platform/window/linux/wayland/wayland_window.h"
#include "platform/window/linux/window_placement.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

// The desktop entry's ID (org.example.tesmirov.desktop, less its suffix), by
// which compositors find the program's name and icon.
constexpr char kAppId[] = TESMIROV_APP_ID;
// A window's size where the compositor leaves it to us.
constexpr int kFallbackWidth = 1024, kFallbackHeight = 768;

// States in which the compositor has fixed the window's size: the size it
// chose is final at once, without waiting kSizeSettled.
constexpr int kPlacedStates = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                              LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                              LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;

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

}  // namespace

bool FrameSurface(WaylandWindow& window) {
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
    NoteFailure("libdecor cannot frame the window on the Wayland compositor " + window.name.where);
    return false;
  }
  libdecor_frame_set_title(window.frame, kWindowTitle);
  libdecor_frame_set_app_id(window.frame, kAppId);
  libdecor_frame_set_maximized(window.frame);
  libdecor_frame_map(window.frame);
  return wl_display_flush(window.display) >= 0 || Unanswered(window);
}

bool ShmStore::Attach(Canvas& canvas) {
  if (!opened_ && !(opened_ = buffers_.Open(window_.display, window_.surface))) {
    NoteFailure("the Wayland compositor " + window_.name.where + " offers no wl_shm");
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

bool ShmStore::Prepare(Canvas& canvas, ColumnSpan& stale) {
  canvas.pixels = buffers_.Acquire(stale.left, stale.right);
  return canvas.pixels != nullptr;
}

bool ShmStore::Send(const std::vector<ColumnSpan>& spans, int /*rows*/) {
  return buffers_.Commit(spans.front().left, spans.back().right);
}

bool Place(WaylandWindow& window, Painter& painter, Requests& requests) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point place_by = Clock::now() + kPlaceTimeout;
  while (!requests.closed && !window.Lost()) {
    // Configured, the window is up: from here on every wait has a limit.
    if (window.configured) window.deadline.Disarm();
    const Clock::time_point now = Clock::now();
    if (now >= place_by ||
        (window.configured &&
         (window.placed || (window.sized && now - window.sized_at >= kSizeSettled))))
      break;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(place_by - now);
    if (window.sized)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(kSizeSettled));
    WaitOnWayland(window, static_cast<int>(wait.count()), requests);
    if (requests.resized) painter.Detach();
    // Shown, even black, so that the compositor says which output it is on.
    if (requests.repaint && window.configured) painter.PaintAll();
    requests.resized = requests.repaint = false;
  }
  if (window.Lost()) return Unanswered(window);
  window.deadline.Disarm();
  if (!window.configured) {
    NoteFailure("the Wayland compositor " + window.name.where + " did not configure the window");
    return false;
  }
  return true;
}
