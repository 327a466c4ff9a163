// The frame from this build's own fractal library and in-memory surface.
#include "tests/support/expected_frame.h"

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"

std::vector<Rgb> ExpectedFrame(int16_t zoom) {
  UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
  RenderFrame(zoom, 2);
  std::vector<Rgb> frame;
  for (int y = 0; y <= kLastRow; ++y)
    for (int x = 0; x <= kLastColumn; ++x)
      frame.push_back(PaletteColour(static_cast<uint8_t>(GetPixel(x, y))));
  CloseGraph();
  return frame;
}
