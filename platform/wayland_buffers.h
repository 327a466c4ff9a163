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

// Two buffers, filled from a copy of the whole window's pixels and sent with
// just the changed span damaged. The compositor reads a buffer until it
// releases it, so a present goes to a buffer it has released, after catching
// up on what changed since that buffer was last filled. The buffers' events
// come on a queue of their own, apart from the window's.
class WaylandBuffers {
 public:
  WaylandBuffers() = default;
  ~WaylandBuffers();
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;

  // Binds the compositor's wl_shm for `surface`. False when there is none.
  bool Open(wl_display* display, wl_surface* surface);

  // Makes both buffers `width` by `height` pixels; each must then be filled
  // whole.
  bool Resize(int width, int height);

  // Columns [left, right) of `pixels` (the whole window, `pitch` bytes a row,
  // XRGB8888) have changed. Sends them, with what is still owed, once a buffer
  // is free; owed() tells whether that has to wait. False when the connection
  // failed.
  bool Present(const uint8_t* pixels, int pitch, int left, int right);

  bool owed() const { return damage_left_ < damage_right_; }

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
  int width_ = 0, height_ = 0;
  int damage_left_ = 0, damage_right_ = 0;  // changed since the last commit
};
