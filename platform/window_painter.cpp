// The window's pixels, from the surface to the display.
#include "platform/window_painter.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "platform/palette.h"

bool Painter::PaintAll() {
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

bool Painter::PaintChanged() {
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

bool Painter::AttachWindowSurface() {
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

bool Painter::AttachWaylandBuffers() {
  if (!opened_) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "SDL_GetWindowWMInfo: %s", SDL_GetError());
      return false;
    }
    if (!buffers_.Open(info.info.wl.display, info.info.wl.surface)) {
      SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "no wl_shm from the compositor");
      return false;
    }
    opened_ = true;
  }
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

void Painter::MapPalette(const SDL_PixelFormat* format) {
  for (int i = 0; i < 256; ++i) {
    const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
    colours_[i] = SDL_MapRGB(format, rgb.r, rgb.g, rgb.b);
  }
}

void Painter::Put(uint8_t* row, int x, uint8_t index) const {
  // Pixel values are stored in native (little-endian) order.
  std::memcpy(row + static_cast<size_t>(x) * bytes_, &colours_[index], bytes_);
}

bool Painter::Send(const SDL_Rect* rects, int count) {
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

bool Painter::Update(int result, const char* call) {
  if (result == 0) return true;
  SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "Graph window: %s: %s", call, SDL_GetError());
  attached_ = false;
  return false;
}
