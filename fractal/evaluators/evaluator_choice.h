// Which evaluator draws: the fastest on this CPU, found by timing each on a
// small fixed workload, unless the user forces one by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fractal/evaluators/evaluators.h"

// The workload each evaluator is timed on: one column of one frame, its
// points slowest first; and a first round on the slowest of them alone, which
// leaves out the evaluators more than kOutOfTheRunning times as slow as the
// best.
inline constexpr int16_t kTimedColumn = 600;
inline constexpr int16_t kTimedZoom = 10;
inline constexpr size_t kFirstRoundPoints = 48;
inline constexpr double kOutOfTheRunning = 3.0;
// One left out on its first sample there is timed again, up to
// kFirstRoundSamples samples in all, while it stays out and is within
// kWorthAnotherLook times the best: a preempted sample can make a fast
// evaluator look that slow, never the integer rule fast.
inline constexpr int kFirstRoundSamples = 3;
inline constexpr double kWorthAnotherLook = 16.0;

// Within this fraction of the fastest time an evaluator counts as fast as
// it, and the earlier one in the list wins, so that the choice does not flip
// from run to run between two of a speed.
inline constexpr double kSameSpeed = 0.03;

struct EvaluatorTiming {
  const Evaluator* evaluator;
  double seconds;  // the best of its runs of the workload
};

struct EvaluatorChoice {
  // The evaluator that draws; nullptr when `forced` names none that this CPU
  // runs.
  const Evaluator* chosen = nullptr;
  std::string forced;  // the name asked for, empty when none was
  // What the measurement found, in the list's order: the best time of each
  // evaluator on the whole workload; empty when one was forced.
  std::vector<EvaluatorTiming> timings;
  // The evaluators left out after the first round, with their time on its
  // points alone.
  std::vector<EvaluatorTiming> left_out;
  double measuring_seconds = 0;  // how long the measurement took
};

// With `forced` empty, times every evaluator of `list` that this CPU runs,
// as it draws a column of a frame, and chooses the fastest (the first of
// those within kSameSpeed of it).
// Otherwise chooses the evaluator of that name, if this CPU runs it. Expects
// the rounding settings of EnsureRoundingRule.
EvaluatorChoice ChooseEvaluator(std::span<const Evaluator> list, const std::string& forced);

// Of `timings` (in the list's order), the first within kSameSpeed of the
// fastest; nullptr when there are none.
const Evaluator* Fastest(std::span<const EvaluatorTiming> timings);

// The names of the evaluators of `list` that this CPU runs, separated by
// spaces, for messages.
std::string AvailableEvaluatorNames(std::span<const Evaluator> list);
