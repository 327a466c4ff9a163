// Tesmirov: an animated zoom into the Mandelbrot set.
#include <cstdint>

#include "fractal/frame_raster.h"
#include "platform/graph.h"

int main() {
  int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
  for (int16_t zoom = 1; zoom <= 100; ++zoom) RenderFrame(zoom, 0);
  CloseGraph();
  return 0;
}
