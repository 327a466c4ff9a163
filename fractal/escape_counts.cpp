// Which evaluator draws: the first of the list that this CPU runs, chosen
// once, the first time one is asked for.
#include "fractal/escape_counts.h"

#include "fractal/evaluators/evaluators.h"
#include "fractal/precision.h"

namespace {

const Evaluator& Chosen() {
  static const Evaluator& chosen = []() -> const Evaluator& {
    for (const Evaluator& evaluator : Evaluators()) {
      if (evaluator.available()) return evaluator;
    }
    return Evaluators().back();  // runs on every CPU
  }();
  return chosen;
}

}  // namespace

// Every evaluator expects the rounding settings of the rule: made here, once
// a call.
void EscapeCounts(std::span<const Complex> points, std::span<int16_t> counts) {
  EnsureRoundingRule();
  Chosen().escape_counts(points, counts);
}

void IterateOrbits(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  EnsureRoundingRule();
  Chosen().iterate_orbits(points, n, orbits);
}
