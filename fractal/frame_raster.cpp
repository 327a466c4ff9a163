// The frame raster: walks the positions column by column and plots each
// used one in its escape count's colour.
#include "fractal/frame_raster.h"

#include <array>

#include "fractal/escape_counts.h"
#include "fractal/mandelbrot.h"
#include "fractal/precision.h"
#include "platform/graph.h"

void PlotPoint(int16_t x, int16_t y, uint16_t colour) { PutPixel(x, y, colour); }

void RenderFrame(int16_t zoom, SamplingMode mode) {
  EnsureExtendedPrecision();
  // A column's used positions are counted together, then plotted from the top
  // down before the next column starts.
  std::array<int16_t, kLastRow + 1> rows;
  std::array<Complex, kLastRow + 1> points;
  std::array<int16_t, kLastRow + 1> counts;
  // MapPosition's real part depends on the column alone and its imaginary
  // part on the row alone, so each is mapped once per frame; the points are
  // the same as position by position.
  std::array<double, kLastRow + 1> row_im;
  for (int16_t y = 0; y <= kLastRow; ++y) row_im[y] = MapPosition(0, y, zoom).im;
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    const double column_re = MapPosition(x, 0, zoom).re;
    size_t used = 0;
    for (int16_t y = 0; y <= kLastRow; ++y) {
      if (!PositionUsed(x, y, mode)) continue;
      rows[used] = y;
      points[used] = {column_re, row_im[y]};
      ++used;
    }
    EscapeCounts(std::span(points).first(used), counts);
    for (size_t i = 0; i < used; ++i) PlotPoint(x, rows[i], static_cast<uint16_t>(counts[i]));
  }
}
