// Shared-memory buffers for a window's Wayland surface. Internal to the
// window's files; used on the window thread only.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_surface;

// Two buffers that take turns: the compositor reads one until it releases it,
// while the window paints into the other. A buffer handed out to paint into
// comes with the columns it lacks of what went into the other since it was
// last filled. The buffers' events come on a queue of their own, apart from
// the window's.
class WaylandBuffers {
 public:
  WaylandBuffers() = default;
  ~WaylandBuffers();
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;

  // Binds the compositor's wl_shm for `surface`. False when there is none.
  bool Open(wl_display* display, wl_surface* surface);

  // Makes both buffers `width` by `height` pixels (XRGB8888, 4 bytes each, no
  // padding); each lacks everything.
  bool Resize(int width, int height);

  // A buffer the compositor has released, to paint into, and the columns
  // [stale_left, stale_right) it lacks; nullptr while both are in use.
  uint8_t* Acquire(int& stale_left, int& stale_right);

  // Sends the acquired buffer with columns [left, right) damaged. False when
  // the connection failed.
  bool Commit(int left, int right);

  // Whether the connection to the compositor has failed for good.
  bool Lost() const;

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    uint8_t* pixels = nullptr;
    bool busy = false;
    int stale_left = 0, stale_right = 0;  // columns changed since it was filled
  };

  void Release();

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  void* memory_ = MAP_FAILED;
  size_t size_ = 0;
  Buffer buffers_[2];
  Buffer* acquired_ = nullptr;
  int width_ = 0, height_ = 0;
};
