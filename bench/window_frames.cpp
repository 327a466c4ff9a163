// Draws a run of frames onto the real window or onto the in-memory surface and
// prints how long they took, so the two can be compared on the same machine.
// Usage: window_frames window|memory [FIRST_ZOOM LAST_ZOOM [MODE [HOLD_MS]]]
// HOLD_MS keeps the window open that long after the last frame (screenshots).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "memory") != 0)) {
    std::fprintf(stderr, "usage: %s window|memory [FIRST_ZOOM LAST_ZOOM [MODE [HOLD_MS]]]\n",
                 argv[0]);
    return 2;
  }
  const bool window = std::strcmp(argv[1], "window") == 0;
  const auto first = static_cast<int16_t>(argc > 2 ? std::atoi(argv[2]) : 1);
  const auto last = static_cast<int16_t>(argc > 3 ? std::atoi(argv[3]) : 12);
  const SamplingMode mode = argc > 4 ? std::atoi(argv[4]) : 0;
  const int hold_ms = argc > 5 ? std::atoi(argv[5]) : 0;

  if (!window) UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, graph_mode = 0;
  InitGraph(driver, graph_mode, "");
  if (GraphResult() != kGrOk) return 1;
  std::printf("%s surface %d x %d\n", window ? "window" : "memory", GetMaxX() + 1, GetMaxY() + 1);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (int16_t zoom = first; zoom <= last; ++zoom) {
    const Clock::time_point frame_start = Clock::now();
    RenderFrame(zoom, mode);
    const std::chrono::duration<double> frame = Clock::now() - frame_start;
    std::printf("zoom %3d: %.3f s\n", zoom, frame.count());
  }
  const std::chrono::duration<double> total = Clock::now() - start;
  std::printf("total: %.3f s\n", total.count());
  std::fflush(stdout);

  std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  CloseGraph();
  return 0;
}
