// Timing the evaluators on what they do in a frame: one column of a frame
// (kTimedColumn of kTimedZoom, every row, counts 3 to 30), its points in
// RenderFrame's order, slowest first, so that every evaluator's lanes run
// passes of every length and end them together, as they do there. A first
// round on the kFirstRoundPoints slowest points alone leaves out the
// evaluators more than kOutOfTheRunning times as slow as the best (the
// integer rule, which would cost several milliseconds a run); the rest are
// timed on the whole column, round by round, and each keeps its best time.
//
// A sample that another process preempts takes longer than the evaluator's
// work: one such sample would throw the choice for the whole run (on a
// loaded machine, one run in a few dozen). So each sample counts the
// thread's own processor time where the system keeps it to the nanosecond
// (Linux), in which time spent preempted does not count; elsewhere the
// steady clock. And each evaluator keeps the best of its samples, in the
// first round too: one left out there is timed again while it stays out and
// is within kWorthAnotherLook of the best, as one that a preemption held up
// is, while the integer rule, far slower, is timed once
// (scripts/bench-choice.sh counts the wrong picks beside competitors).
#include "fractal/evaluators/evaluator_choice.h"

#include <time.h>

#include <algorithm>
#include <chrono>

#include "fractal/map_position.h"
#include "fractal/raster_size.h"

namespace {

constexpr int kRounds = 3;

// A reading of the clocks a sample is timed with.
struct SampleClock {
  std::chrono::steady_clock::time_point steady;
  timespec thread{};  // the thread's processor time, where `has_thread` says it was read
  bool has_thread = false;
};

SampleClock ReadSampleClock() {
  SampleClock reading;
#if defined(__linux__)
  reading.has_thread = clock_gettime(CLOCK_THREAD_CPUTIME_ID, &reading.thread) == 0;
#endif
  reading.steady = std::chrono::steady_clock::now();
  return reading;
}

double Seconds(const Evaluator& evaluator, std::span<const Complex> points,
               std::span<int16_t> counts) {
  const SampleClock start = ReadSampleClock();
  evaluator.escape_counts(points, counts);
  const SampleClock end = ReadSampleClock();
  if (start.has_thread && end.has_thread) {
    return static_cast<double>(end.thread.tv_sec - start.thread.tv_sec) +
           static_cast<double>(end.thread.tv_nsec - start.thread.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(end.steady - start.steady).count();
}

double Best(std::span<const EvaluatorTiming> timings) {
  double best = 0;
  for (const EvaluatorTiming& timing : timings) {
    if (best == 0 || timing.seconds < best) best = timing.seconds;
  }
  return best;
}

}  // namespace

EvaluatorChoice ChooseEvaluator(std::span<const Evaluator> list, const std::string& forced) {
  EvaluatorChoice choice;
  choice.forced = forced;
  if (!forced.empty()) {
    for (const Evaluator& evaluator : list) {
      if (evaluator.name == forced && evaluator.available()) choice.chosen = &evaluator;
    }
    return choice;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<const Evaluator*> candidates;
  for (const Evaluator& evaluator : list) {
    if (evaluator.available()) candidates.push_back(&evaluator);
  }
  if (candidates.empty()) return choice;
  std::vector<Complex> points;
  for (int16_t y = 0; y <= kLastRow; ++y) {
    points.push_back(MapPosition(kTimedColumn, y, kTimedZoom));
  }
  std::vector<int16_t> counts(points.size());
  // The counts give the order; the run warms the caches up too.
  candidates.front()->escape_counts(points, counts);
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return counts[a] > counts[b]; });
  std::vector<Complex> column;
  for (const size_t i : order) column.push_back(points[i]);

  const auto first_points = std::span(column).first(kFirstRoundPoints);
  std::vector<EvaluatorTiming> first;
  for (const Evaluator* evaluator : candidates) {
    first.push_back({evaluator, Seconds(*evaluator, first_points, counts)});
  }
  for (int sample = 1; sample < kFirstRoundSamples; ++sample) {
    const double best = Best(first);
    for (EvaluatorTiming& timing : first) {
      if (timing.seconds <= kOutOfTheRunning * best || timing.seconds > kWorthAnotherLook * best) {
        continue;
      }
      timing.seconds = std::min(timing.seconds, Seconds(*timing.evaluator, first_points, counts));
    }
  }
  const double first_best = Best(first);
  for (const EvaluatorTiming& timing : first) {
    if (timing.seconds <= kOutOfTheRunning * first_best) choice.timings.push_back(timing);
  }
  for (int round = 0; round < kRounds; ++round) {
    for (EvaluatorTiming& timing : choice.timings) {
      const double seconds = Seconds(*timing.evaluator, column, counts);
      if (round == 0 || seconds < timing.seconds) timing.seconds = seconds;
    }
  }
  choice.chosen = Fastest(choice.timings);
  // The ones left out, with their time on the first round's points.
  for (const EvaluatorTiming& timing : first) {
    if (timing.seconds > kOutOfTheRunning * first_best) choice.left_out.push_back(timing);
  }
  choice.measuring_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return choice;
}

const Evaluator* Fastest(std::span<const EvaluatorTiming> timings) {
  const double best = Best(timings);
  for (const EvaluatorTiming& timing : timings) {
    if (timing.seconds <= best * (1 + kSameSpeed)) return timing.evaluator;
  }
  return nullptr;
}

std::string AvailableEvaluatorNames(std::span<const Evaluator> list) {
  std::string names;
  for (const Evaluator& evaluator : list) {
    if (!evaluator.available()) continue;
    if (!names.empty()) names += ' ';
    names += evaluator.name;
  }
  return names;
}
