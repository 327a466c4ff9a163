// The window's pixels, from the surface to the display.
#include "platform/window/window_painter.h"

#include <algorithm>
#include <cstring>

bool Painter::Attach() {
  attached_ = store_.Attach(canvas_);
  return attached_;
}

bool Painter::PaintAll() {
  if (!attached_ && !Attach()) return false;
  changed_ = false;
  ColumnSpan stale;
  waiting_ = !store_.Prepare(canvas_, stale);
  full_owed_ = waiting_;
  if (waiting_) return true;
  if (surface_ != nullptr) {
    for (int x = 0; x < surface_->width; ++x)
      surface_->dirty_columns[x].exchange(0, std::memory_order_acquire);
  }
  PaintColumns(0, width());
  spans_.assign(1, ColumnSpan{0, width()});
  return Send(height());
}

bool Painter::PaintChanged() {
  changed_ = false;
  if (!attached_ || full_owed_) return PaintAll();
  // Until memory is free the changed columns stay marked, to be taken then.
  ColumnSpan stale;
  waiting_ = !store_.Prepare(canvas_, stale);
  if (waiting_) return true;
  PaintColumns(stale.left, stale.right);
  const int visible_columns = std::min(surface_->width, width());
  const int rows = std::min(surface_->height, height());
  spans_.clear();
  for (int x = 0; x < surface_->width; ++x) {
    if (surface_->dirty_columns[x].exchange(0, std::memory_order_acquire) == 0) continue;
    changed_ = true;
    if (x >= visible_columns) continue;
    for (int y = 0; y < rows; ++y) {
      Put(Row(y), x,
          surface_->pixels[static_cast<size_t>(y) * surface_->width + x].load(
              std::memory_order_relaxed));
    }
    if (!spans_.empty() && spans_.back().right == x)
      ++spans_.back().right;
    else
      spans_.push_back(ColumnSpan{x, x + 1});
  }
  if (spans_.empty()) return true;
  return Send(rows);
}

void Painter::PaintColumns(int left, int right) {
  if (left >= right) return;
  const int columns = surface_ ? std::min(surface_->width, right) : 0;
  const int rows = surface_ ? std::min(surface_->height, height()) : 0;
  for (int y = 0; y < height(); ++y) {
    uint8_t* out = Row(y);
    int x = left;
    if (y < rows) {
      const auto* in = &surface_->pixels[static_cast<size_t>(y) * surface_->width];
      for (; x < columns; ++x) Put(out, x, in[x].load(std::memory_order_relaxed));
    }
    for (; x < right; ++x) Put(out, x, 0);
  }
}

void Painter::Put(uint8_t* row, int x, uint8_t index) const {
  // Pixel values are stored in native (little-endian) order.
  std::memcpy(row + static_cast<size_t>(x) * canvas_.bytes, &canvas_.colours[index], canvas_.bytes);
}

bool Painter::Send(int rows) {
  if (store_.Send(spans_, rows)) return true;
  attached_ = false;
  return false;
}
