// The window's pixels on their way to a Wayland compositor, through shared
// memory.
#include "platform/window/linux/wayland/wayland_buffers.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Grows the half-open range [left, right) to the smallest one covering both. An empty range is
// replaced, not merged: [0, 0) with [300, 310) gives [300, 310), not [0, 310). Adding [100, 120)
// then gives [100, 310), gap included.
void Widen(int& left, int& right, int add_left, int add_right) {
  if (add_left >= add_right) return;
  if (left >= right) {
    left = add_left;
    right = add_right;
  } else {
    left = std::min(left, add_left);
    right = std::max(right, add_right);
  }
}

}  // namespace

// The buffers and wl_shm go before the queue, since their events are assigned to it. The display
// and surface belong to the caller.
WaylandBuffers::~WaylandBuffers() {
  Release();
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

bool WaylandBuffers::Open(wl_display* display, wl_surface* surface) {
  display_ = display;
  surface_ = surface;
  queue_ = wl_display_create_queue(display_);
  // A registry made through the wrapper starts out on queue_, so none of its events can land on
  // the default queue. What is bound or created from it inherits that queue.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  if (queue_ == nullptr || wrapper == nullptr) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  static const wl_registry_listener kListener = {
      [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<WaylandBuffers*>(data);
        if (self->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
          self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &kListener, this);
  // One round trip is enough: the compositor announces its globals before it answers, and the
  // listener binds wl_shm as they come.
  const int result = wl_display_roundtrip_queue(display_, queue_);
  wl_registry_destroy(registry);
  return result >= 0 && shm_ != nullptr;
}

bool WaylandBuffers::Resize(int width, int height) {
  Release();
  const size_t stride = static_cast<size_t>(width) * 4;
  // Both buffers lie back to back in one mapping: at 1024x768 the stride is 4096, and the second
  // starts at byte 3145728 of 6291456.
  size_ = stride * height * 2;
  const int fd = memfd_create("graph-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size_)) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  wl_shm_pool* pool = memory_ == MAP_FAILED ? nullptr : wl_shm_create_pool(shm_, fd, size_);
  // The mapping and the library's own duplicate of the descriptor keep the memory alive.
  close(fd);
  if (pool == nullptr) {
    memory_ = MAP_FAILED;
    return false;
  }
  static const wl_buffer_listener kListener = {
      [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
  for (int i = 0; i < 2; ++i) {
    Buffer& b = buffers_[i];
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int>(stride * height * i), width, height,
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
  acquired_ = nullptr;
  return true;
}

uint8_t* WaylandBuffers::Acquire(int& stale_left, int& stale_right) {
  acquired_ = nullptr;
  // Runs the release events already read from the socket, without reading it or waiting.
  if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return nullptr;
  for (Buffer& b : buffers_)
    if (!b.busy) acquired_ = &b;
  if (acquired_ == nullptr) return nullptr;
  stale_left = acquired_->stale_left;
  stale_right = acquired_->stale_right;
  // The caller now owes these columns: they must be painted before Commit.
  acquired_->stale_left = acquired_->stale_right = 0;
  return acquired_->pixels;
}

bool WaylandBuffers::Commit(int left, int right) {
  // The other buffer misses this change; its range keeps widening until it is acquired.
  for (Buffer& b : buffers_)
    if (&b != acquired_) Widen(b.stale_left, b.stale_right, left, right);
  acquired_->busy = true;
  wl_surface_attach(surface_, acquired_->buffer, 0, 0);
  wl_surface_damage_buffer(surface_, left, 0, right - left, height_);
  wl_surface_commit(surface_);
  acquired_ = nullptr;
  // EAGAIN means the socket is full: the requests stay queued for a later flush.
  return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

bool WaylandBuffers::Lost() const {
  return display_ != nullptr && wl_display_get_error(display_) != 0;
}

// Must run before size_ changes, as munmap needs the old mapping's length.
void WaylandBuffers::Release() {
  for (Buffer& b : buffers_) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (memory_ != MAP_FAILED) munmap(memory_, size_);
  memory_ = MAP_FAILED;
}
