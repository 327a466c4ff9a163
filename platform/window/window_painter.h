// Copies the surface's pixels into the window's backing store and sends them
// to the display. Internal to the window's files; used on the window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graph/graph_surface.h"

// Memory laid out as the display wants it, `width` by `height` pixels of
// `bytes` each, and the pixel value of each palette colour.
struct Canvas {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int bytes = 4;
  int width = 0;
  int height = 0;
  uint32_t colours[256] = {};
};

// Columns [left, right), every row of them.
struct ColumnSpan {
  int left = 0;
  int right = 0;
};

// Where the painter's pixels go: the window's own surface, or buffers of ours.
class BackingStore {
 public:
  virtual ~BackingStore() = default;
  // Fetches the memory anew, at the window's size in device pixels. False when
  // the display gives none.
  virtual bool Attach(Canvas& canvas) = 0;
  // Readies memory to paint into (it may move: `canvas.pixels`). `stale` is
  // set to the columns that memory lacks of what was painted before, to be
  // painted again. False when no memory is free yet: then the paint waits.
  virtual bool Prepare(Canvas& /*canvas*/, ColumnSpan& stale) {
    stale = ColumnSpan{};
    return true;
  }
  // Sends the spans (left to right) of the top `rows` rows. False when that
  // failed: the next paint attaches anew.
  virtual bool Send(const std::vector<ColumnSpan>& spans, int rows) = 0;
  // Whether the display connection is gone for good.
  virtual bool Lost() const { return false; }
};

class Painter {
 public:
  explicit Painter(BackingStore& store) : store_(store) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The surface whose pixels are shown; none before it exists.
  void Show(const GraphSurface* surface) { surface_ = surface; }

  // Fetches the backing store anew (it changes with the window's size).
  bool Attach();
  // Whether the backing store is fetched for the window's present size.
  bool attached() const { return attached_; }

  // The size of the backing store: the window's client area in pixels.
  int width() const { return canvas_.width; }
  int height() const { return canvas_.height; }

  // Redraws the whole window: every pixel of the surface, black beyond it.
  bool PaintAll();

  // Copies the columns changed since the last paint and sends just their
  // spans. Does nothing when nothing changed; changed() tells which.
  bool PaintChanged();

  bool changed() const { return changed_; }
  // Whether a paint is waiting for the display to free memory to paint into.
  bool owed() const { return waiting_; }
  bool Lost() const { return store_.Lost(); }

  // The window was resized: its backing store must be fetched again.
  void Detach() { attached_ = false; }

 private:
  uint8_t* Row(int y) const { return canvas_.pixels + static_cast<size_t>(y) * canvas_.pitch; }
  void Put(uint8_t* row, int x, uint8_t index) const;
  // Paints columns [left, right) from the surface, black beyond it.
  void PaintColumns(int left, int right);
  bool Send(int rows);

  BackingStore& store_;
  const GraphSurface* surface_ = nullptr;
  bool attached_ = false;
  bool waiting_ = false;
  bool full_owed_ = false;  // a whole repaint waits for memory
  Canvas canvas_;
  bool changed_ = false;
  std::vector<ColumnSpan> spans_;
};
