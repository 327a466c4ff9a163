// The window's pixels on their way to a Wayland compositor, through shared
// memory.
#include "platform/wayland_buffers.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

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

WaylandBuffers::~WaylandBuffers() {
  Release();
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

bool WaylandBuffers::Open(wl_display* display, wl_surface* surface) {
  display_ = display;
  surface_ = surface;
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
          self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  wl_registry_add_listener(registry, &kListener, this);
  const int result = wl_display_roundtrip_queue(display_, queue_);
  wl_registry_destroy(registry);
  return result >= 0 && shm_ != nullptr;
}

bool WaylandBuffers::Resize(int width, int height) {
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
  damage_left_ = 0;
  damage_right_ = width;
  return true;
}

bool WaylandBuffers::Present(const uint8_t* pixels, int pitch, int left, int right) {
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
      const size_t row = static_cast<size_t>(y) * pitch + static_cast<size_t>(free->stale_left) * 4;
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

bool WaylandBuffers::Lost() const {
  return display_ != nullptr && wl_display_get_error(display_) != 0;
}

void WaylandBuffers::Release() {
  for (Buffer& b : buffers_) {
    if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
    b = Buffer{};
  }
  if (memory_ != MAP_FAILED) munmap(memory_, size_);
  memory_ = MAP_FAILED;
}
