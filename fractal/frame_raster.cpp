// The frame raster: walks the positions column by column and plots each
// used one in its escape count's colour.
#include "fractal/frame_raster.h"

#include "fractal/mandelbrot.h"
#include "platform/graph.h"

void PlotPoint(int16_t x, int16_t y, uint16_t colour) { PutPixel(x, y, colour); }

void RenderFrame(int16_t zoom, SamplingMode mode) {
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    for (int16_t y = 0; y <= kLastRow; ++y) {
      if (!PositionUsed(x, y, mode)) continue;
      PlotPoint(x, y, static_cast<uint16_t>(EscapeCount(MapPosition(x, y, zoom))));
    }
  }
}
