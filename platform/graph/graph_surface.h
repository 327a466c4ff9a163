// The pixels of the open surface, shared between the program's thread, which
// writes them, and the window thread, which shows them. Internal to platform/.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct GraphSurface {
  GraphSurface(int width, int height)
      : width(width),
        height(height),
        pixels(std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(width) * height)),
        dirty_columns(std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(width))) {}

  const int width;
  const int height;
  // Palette indices, row by row; all 0 (black) at first.
  const std::unique_ptr<std::atomic<uint8_t>[]> pixels;
  // Set by the program thread after it changed a pixel of the column (release),
  // taken back by the window thread before it reads the column (acquire), so a
  // pixel written while the column is shown is shown again next time.
  const std::unique_ptr<std::atomic<uint8_t>[]> dirty_columns;
  // False once the user has closed the window: later pixels are discarded.
  std::atomic<bool> shown{true};
  // Set by the program thread when it changes a pixel, taken back by the
  // window thread before it looks for changed columns. Only the change from
  // false to true calls `wake`, so the window thread can sleep while nothing
  // is drawn and the program thread makes no system call per pixel.
  std::atomic<bool> pending{false};
  // Wakes the window thread; nullptr where nothing serves the surface.
  void (*wake)() = nullptr;
  // Where the program's own thread serves the window (a page without
  // threads), called when the program goes on to draw in another column, so
  // that the window can show the columns drawn; nullptr elsewhere.
  void (*between_columns)() = nullptr;
  // The column of the last pixel drawn; the program's thread's alone.
  int last_column = -1;
};
