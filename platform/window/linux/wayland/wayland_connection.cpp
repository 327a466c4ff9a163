// The Wayland window's connection to the compositor: reaching it as the user
// named it, its globals, and the outputs it shows the window on, which set
// the window's scale.
#include <fcntl.h>
#include <libdecor.h>
#include <stdlib.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/linux/display_choice.h"
#include "platform/window/linux/wayland/wayland_messages.h"
#include "platform/window/linux/wayland/wayland_window.h"
#include "platform/window/window_report.h"

namespace {

// The versions the window binds: wl_surface's damage_buffer came with
// wl_compositor 4 (set_buffer_scale with 3), wl_output's scale and done
// events with 2.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kOutputVersion = 2;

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

// Read before connecting: the connection unsets WAYLAND_SOCKET.
CompositorName CompositorNamed() {
  const int passed = PassedWaylandSocket();
  if (passed >= 0) {
    const std::string named = "WAYLAND_SOCKET=" + std::to_string(passed);
    return {named, "passed in " + named};
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const std::string named = display != nullptr && display[0] != '\0' ? display : "wayland-0";
  return {named, "at " + named};
}

// Connects: to the socket WAYLAND_SOCKET passes where it passes one, else to
// the compositor WAYLAND_DISPLAY names. A WAYLAND_SOCKET that passes none is
// set aside first: the Wayland client library would take it all the same,
// descriptor 1 (standard output) as readily as any other, and close it where
// it is not a compositor's.
wl_display* ConnectAsNamed() {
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

}  // namespace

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

// Notes why the start failed on a connection that was made, and returns false.
bool Unanswered(WaylandWindow& window) {
  window.deadline.Disarm();
  if (window.deadline.Expired()) {
    NoteFailure("the Wayland compositor " + window.name.where + " did not answer within " +
                std::to_string(kWaylandAnswerTimeout.count() / 1000) + " seconds");
  } else {
    NoteFailure("the connection to the Wayland compositor " + window.name.where + " failed");
  }
  return false;
}

bool ConnectToCompositor(WaylandWindow& window) {
  CatchWaylandMessages();
  window.name = CompositorNamed();
  window.display = ConnectAsNamed();
  if (window.display == nullptr) {
    NoteFailure("no Wayland compositor can be reached " + window.name.where);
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
    NoteFailure("the Wayland compositor " + window.name.where +
                " offers no wl_compositor of version " + std::to_string(kCompositorVersion));
    return false;
  }
  return true;
}
