// Draws every frame of the zoom in each sampling mode onto the in-memory
// surface and prints how long each took, measured as the program measures it:
// two readings of the clocks, in hundredths, around RenderFrame.
// The modes take turns frame by frame, so a change in the machine's load falls
// on all three alike. scripts/plot-sampling.sh draws the result.
// Output: one line per frame, "zoom mode hundredths".
// Usage: sampling_times [FIRST_ZOOM LAST_ZOOM]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"
#include "platform/os/clock.h"
#include "program/driver.h"
#include "program/frame_timing.h"

int main(int argc, char** argv) {
  const auto first = static_cast<int16_t>(argc > 1 ? std::atoi(argv[1]) : kFirstZoom);
  const auto last = static_cast<int16_t>(argc > 2 ? std::atoi(argv[2]) : kLastZoom);

  UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, graph_mode = 0;
  InitGraph(driver, graph_mode, "");
  if (GraphResult() != kGrOk) return 1;

  std::printf("# zoom mode hundredths\n");
  for (int16_t zoom = first; zoom <= last; ++zoom) {
    for (const SamplingMode mode : {0, 1, 2}) {
      const ClockPair start = ReadClocks();
      RenderFrame(zoom, mode);
      const ClockPair end = ReadClocks();
      std::printf("%d %d %d\n", zoom, mode, FrameHundredths(start, end));
      std::fflush(stdout);
    }
  }
  CloseGraph();
  return 0;
}
