// How fast a whole frame is drawn onto an in-memory surface, per frame and per
// squaring step, for the zooms and modes that matter, beside the
// straightforward loop that asks EscapeCount for one position after another.
#include <benchmark/benchmark.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <span>
#include <string>

#include "fractal/escape_counts.h"
#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/frame_raster.h"
#include "fractal/map_position.h"
#include "platform/graph/graph.h"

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

// The frame as the plain statement of the rule draws it: one EscapeCount
// after another, each plotted at once. The baseline the speed-up is against.
void RenderFrameOneByOne(int16_t zoom, SamplingMode mode) {
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    for (int16_t y = 0; y <= kLastRow; ++y) {
      if (!PositionUsed(x, y, mode)) continue;
      PlotPoint(x, y, static_cast<uint16_t>(EscapeCount(MapPosition(x, y, zoom))));
    }
  }
}

// CPU time of this thread: other processes on a shared machine do not count.
double ThreadSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
    std::fprintf(stderr, "clock_gettime: %s\n", std::strerror(errno));
    std::exit(1);
  }
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The core's clock in Hz, measured as the rate of a chain of dependent integer
// additions (one cycle each), for machines without cycle counters. 0 where
// the chain cannot be written.
double MeasuredClockHz() {
#if defined(__x86_64__) && defined(__GNUC__)
  constexpr int kRounds = 200000;
  constexpr int kAddsPerRound = 100;
  double best = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    uint64_t chain = 0;
    const double start = ThreadSeconds();
    for (int round = 0; round < kRounds; ++round) {
      // 100 additions, each waiting for the one before.
      __asm__ volatile(".rept 100\n\taddq $1, %0\n\t.endr" : "+r"(chain));
    }
    const double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(chain);
    const double hz = kRounds * double{kAddsPerRound} / seconds;
    if (hz > best) best = hz;
  }
  return best;
#else
  return 0;
#endif
}

double ClockHz() {
  static const double hz = MeasuredClockHz();
  return hz;
}

using DrawFrame = std::function<void(int16_t zoom, SamplingMode mode)>;

// Each iteration draws the benchmark's frame twice, with `measured` and with
// `other`, alternately, so that the machine's noise falls on both; the
// reported time is `measured`'s, `<other_name>_...` are the other's figures,
// and `vs_<other_name>` the ratio of the two.
void CompareFrames(benchmark::State& state, const DrawFrame& measured, const DrawFrame& other,
                   const std::string& other_name) {
  const auto zoom = static_cast<int16_t>(state.range(0));
  const auto mode = static_cast<SamplingMode>(state.range(1));
  UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, graph_mode = 0;
  InitGraph(driver, graph_mode, "");
  double measured_seconds = 0, other_seconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    measured(zoom, mode);
    const double middle = ThreadSeconds();
    other(zoom, mode);
    const double end = ThreadSeconds();
    measured_seconds += middle - start;
    other_seconds += end - middle;
    state.SetIterationTime(middle - start);
  }
  CloseGraph();
  const double frame_steps = SquaringSteps(zoom, mode);
  const double steps = frame_steps * static_cast<double>(state.iterations());
  state.counters["steps"] = frame_steps;
  // Seconds per squaring step, shown with an SI prefix (4.1n is 4.1 ns).
  state.counters["time_per_step"] = measured_seconds / steps;
  state.counters[other_name + "_time_per_step"] = other_seconds / steps;
  state.counters["cycles_per_step"] = measured_seconds / steps * ClockHz();
  state.counters[other_name + "_cycles_per_step"] = other_seconds / steps * ClockHz();
  state.counters["vs_" + other_name] = measured_seconds / other_seconds;
}

// RenderFrame against the one-by-one loop.
void BM_RenderFrame(benchmark::State& state) {
  CompareFrames(state, RenderFrame, RenderFrameOneByOne, "loop");
}

BENCHMARK(BM_RenderFrame)
    ->ArgNames({"zoom", "mode"})
    ->ArgsProduct({{1, 5, 10, 100}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Each evaluator of the build against the reference, the x87 lockstep where
// there is one and the integer rule elsewhere, both drawing as RenderFrame
// does: BM_<name>_vs_<reference>. The integer rule is slow: a sparser frame.
void RegisterEvaluatorComparisons() {
  const Evaluator* reference = FindEvaluator("x87");
  if (reference == nullptr) reference = FindEvaluator("integer");
  for (const Evaluator& evaluator : Evaluators()) {
    if (&evaluator == reference) continue;
    const bool slow =
        std::string(evaluator.name) == "integer" || std::string(reference->name) == "integer";
    const std::string name = std::string("BM_") + evaluator.name + "_vs_" + reference->name;
    benchmark::RegisterBenchmark(
        name.c_str(),
        [&evaluator, reference](benchmark::State& state) {
          if (!evaluator.available()) {
            state.SkipWithError((std::string("this CPU has no ") + evaluator.unit).c_str());
            return;
          }
          CompareFrames(
              state,
              [&](int16_t zoom, SamplingMode mode) { RenderFrameWith(evaluator, zoom, mode); },
              [&](int16_t zoom, SamplingMode mode) { RenderFrameWith(*reference, zoom, mode); },
              reference->name);
        })
        ->ArgNames({"zoom", "mode"})
        ->ArgsProduct({{10, 100}, {slow ? 2 : 0}})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

// RenderFrame, with the evaluator the library chose by measurement, against
// each other evaluator but the integer rule: BM_chosen_vs_<name>. A ratio
// below 1 (or at most a few percent above) for every one shows the choice
// was the fastest.
void RegisterChoiceComparisons() {
  for (const Evaluator& evaluator : Evaluators()) {
    if (std::string(evaluator.name) == "integer" || !evaluator.available()) continue;
    const std::string name = std::string("BM_chosen_vs_") + evaluator.name;
    benchmark::RegisterBenchmark(
        name.c_str(),
        [&evaluator](benchmark::State& state) {
          state.SetLabel(std::string("chosen: ") + EvaluatorInUse().chosen->name);
          CompareFrames(
              state, RenderFrame,
              [&](int16_t zoom, SamplingMode mode) { RenderFrameWith(evaluator, zoom, mode); },
              evaluator.name);
        })
        ->ArgNames({"zoom", "mode"})
        ->ArgsProduct({{10, 100}, {0}})
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
}

void BM_Clock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ClockHz());
  state.counters["clock_GHz"] = ClockHz() * 1e-9;
}
BENCHMARK(BM_Clock)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  RegisterEvaluatorComparisons();
  RegisterChoiceComparisons();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
