// One frame of the zoom: which raster positions are drawn, and in what order.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/raster_size.h"

// The user's answer, fixed for the run. 1 draws the positions whose column and
// row are both odd, 2 those whose column and row are both multiples of 4, and
// any other value draws every position.
using SamplingMode = int32_t;

// Whether the mode computes and plots the position at all.
constexpr bool PositionUsed(int16_t x, int16_t y, SamplingMode mode) {
  switch (mode) {
    case 1:
      return x % 2 == 1 && y % 2 == 1;
    case 2:
      return x % 4 == 0 && y % 4 == 0;
    default:
      return true;
  }
}

// Sets the pixel (x, y) of the graphics surface to palette colour `colour`.
void PlotPoint(int16_t x, int16_t y, uint16_t colour);

// Draws the frame with the given zoom (1..100): columns 0..1600 from left to
// right, each from row 0 down to row 800, every position the mode uses coloured
// by its escape count. Positions the mode does not use are left as they are.
void RenderFrame(int16_t zoom, SamplingMode mode);

// RenderFrame with the given evaluator in place of the one this CPU chose, for
// comparing evaluators; call it only where evaluator.available() is true.
void RenderFrameWith(const Evaluator& evaluator, int16_t zoom, SamplingMode mode);
