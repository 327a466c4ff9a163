// Copies the surface's pixels into the window's backing store and sends them
// to the display. Internal to the window's files; used on the window thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/graph_surface.h"
#include "platform/wayland_buffers.h"

// The backing store is the window's own surface, or on Wayland buffers of ours.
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
  bool PaintAll();

  // Copies the columns changed since the last paint and sends just their
  // rectangles. Does nothing when nothing changed; changed() tells which.
  bool PaintChanged();

  bool changed() const { return changed_; }
  // Whether changes are still to be sent (on Wayland, no buffer was free).
  bool owed() const { return wayland_ && buffers_.owed(); }
  // Whether the display connection is gone (Wayland; Xlib never returns).
  bool Lost() const { return wayland_ && buffers_.Lost(); }

  // The window was resized: its backing store must be fetched again.
  void Detach() { attached_ = false; }

 private:
  bool AttachWindowSurface();
  bool AttachWaylandBuffers();
  void MapPalette(const SDL_PixelFormat* format);
  uint8_t* Row(int y) const { return pixels_ + static_cast<size_t>(y) * pitch_; }
  void Put(uint8_t* row, int x, uint8_t index) const;
  bool Send(const SDL_Rect* rects, int count);
  bool Update(int result, const char* call);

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
