// The frame raster: walks the positions column by column and plots each
// used one in its escape count's colour.
#include "fractal/frame_raster.h"

#include <array>

#include "fractal/escape_counts.h"
#include "fractal/escape_time.h"
#include "fractal/map_position.h"
#include "fractal/precision.h"
#include "platform/graph/graph.h"

void PlotPoint(int16_t x, int16_t y, uint16_t colour) { PutPixel(x, y, colour); }

namespace {

// The order in which a column's used positions are counted, given the count
// each is expected to get: highest first, ties in their own order. With the
// counts of the column drawn before, which are nearly the same, the slowest
// points start first and points that take as long run side by side, so the
// evaluator's lanes end their passes together and none runs on alone at the
// end of the column.
void SlowestFirst(std::span<const int16_t> expected, std::span<int16_t> order) {
  std::array<size_t, kIterationCap + 2> first{};  // where each count's run of places starts
  for (const int16_t count : expected) ++first[static_cast<size_t>(kIterationCap - count + 1)];
  for (size_t bucket = 1; bucket < first.size(); ++bucket) first[bucket] += first[bucket - 1];
  for (size_t i = 0; i < expected.size(); ++i) {
    order[first[static_cast<size_t>(kIterationCap - expected[i])]++] = static_cast<int16_t>(i);
  }
}

// Draws the frame as RenderFrame describes, counting with `escape_counts`.
void Render(void (*escape_counts)(std::span<const Complex>, std::span<int16_t>), int16_t zoom,
            SamplingMode mode) {
  EnsureRoundingRule();
  // MapPosition's real part depends on the column alone and its imaginary
  // part on the row alone, so each is mapped once per frame; the points are
  // the same as position by position.
  std::array<double, kLastRow + 1> row_im;
  for (int16_t y = 0; y <= kLastRow; ++y) row_im[y] = MapPosition(0, y, zoom).im;
  // A column's used positions are counted together, slowest first, then
  // plotted from the top down before the next column starts.
  std::array<int16_t, kLastRow + 1> rows;
  std::array<int16_t, kLastRow + 1> expected;
  std::array<int16_t, kLastRow + 1> order;
  std::array<Complex, kLastRow + 1> points;
  std::array<int16_t, kLastRow + 1> counts;
  std::array<int16_t, kLastRow + 1> row_count{};  // the last count of each row; 0 before any
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    const double column_re = MapPosition(x, 0, zoom).re;
    size_t used = 0;
    for (int16_t y = 0; y <= kLastRow; ++y) {
      if (!PositionUsed(x, y, mode)) continue;
      rows[used] = y;
      expected[used] = row_count[y];
      ++used;
    }
    SlowestFirst(std::span(expected).first(used), order);
    for (size_t k = 0; k < used; ++k) points[k] = {column_re, row_im[rows[order[k]]]};
    escape_counts(std::span(points).first(used), counts);
    for (size_t k = 0; k < used; ++k) row_count[rows[order[k]]] = counts[k];
    for (size_t i = 0; i < used; ++i) {
      PlotPoint(x, rows[i], static_cast<uint16_t>(row_count[rows[i]]));
    }
  }
}

}  // namespace

void RenderFrame(int16_t zoom, SamplingMode mode) { Render(EscapeCounts, zoom, mode); }

void RenderFrameWith(const Evaluator& evaluator, int16_t zoom, SamplingMode mode) {
  Render(evaluator.escape_counts, zoom, mode);
}
