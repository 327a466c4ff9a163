// How fast a whole frame is drawn onto an in-memory surface, per frame and per
// squaring step, for the zooms and modes that matter.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fractal/frame_raster.h"
#include "fractal/mandelbrot.h"
#include "platform/graph.h"

namespace {

// The squaring steps a frame costs: a position with count N runs passes
// 0..N, the n-th of n steps.
double SquaringSteps(int16_t zoom, SamplingMode mode) {
  double steps = 0;
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    for (int16_t y = 0; y <= kLastRow; ++y) {
      if (!PositionUsed(x, y, mode)) continue;
      const int n = EscapeCount(MapPosition(x, y, zoom));
      steps += n * (n + 1) / 2;
    }
  }
  return steps;
}

void BM_RenderFrame(benchmark::State& state) {
  const auto zoom = static_cast<int16_t>(state.range(0));
  const auto mode = static_cast<SamplingMode>(state.range(1));
  UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, graph_mode = 0;
  InitGraph(driver, graph_mode, "");
  for (auto _ : state) RenderFrame(zoom, mode);
  CloseGraph();
  const double steps = SquaringSteps(zoom, mode);
  state.counters["steps"] = steps;
  // Seconds per squaring step, shown with an SI prefix (9.3n is 9.3 ns).
  state.counters["time_per_step"] = benchmark::Counter(
      steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RenderFrame)
    ->ArgNames({"zoom", "mode"})
    ->ArgsProduct({{10, 100}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
