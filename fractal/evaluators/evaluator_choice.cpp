// Timing the evaluators on what they do in a frame: one column of a frame
// (kTimedColumn of kTimedZoom, every row, counts 3 to 30), its points in
// RenderFrame's order, slowest first, so that every evaluator's lanes run
// passes of every length and end them together, as they do there. A first
// round on the kFirstRoundPoints slowest points alone leaves out the
// evaluators more than kOutOfTheRunning times as slow as the best (the
// integer rule, which would cost several milliseconds a run); the rest are
// timed on the whole column, round by round, and each keeps its best time.
#include "fractal/evaluators/evaluator_choice.h"

#include <algorithm>
#include <chrono>

#include "fractal/map_position.h"
#include "fractal/raster_size.h"

namespace {

constexpr int kRounds = 3;

double Seconds(const Evaluator& evaluator, std::span<const Complex> points,
               std::span<int16_t> counts) {
  const auto start = std::chrono::steady_clock::now();
  evaluator.escape_counts(points, counts);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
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

  std::vector<EvaluatorTiming> first;
  for (const Evaluator* evaluator : candidates) {
    first.push_back(
        {evaluator, Seconds(*evaluator, std::span(column).first(kFirstRoundPoints), counts)});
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
