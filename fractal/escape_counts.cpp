// Which evaluator draws: the one TESMIROV_EVALUATOR names, or else the
// fastest that this CPU runs, by measurement; chosen once, the first time one
// is asked for.
#include "fractal/escape_counts.h"

#include <cstdlib>

#include "fractal/evaluators/evaluators.h"
#include "fractal/precision.h"

const EvaluatorChoice& EvaluatorInUse() {
  static const EvaluatorChoice choice = [] {
    EnsureRoundingRule();
    const char* forced = std::getenv("TESMIROV_EVALUATOR");
    return ChooseEvaluator(Evaluators(), forced != nullptr ? forced : "");
  }();
  return choice;
}

namespace {

const Evaluator& Chosen() {
  static const Evaluator& chosen = []() -> const Evaluator& {
    if (EvaluatorInUse().chosen != nullptr) return *EvaluatorInUse().chosen;
    // A name this CPU has no evaluator for: the program refuses it before it
    // draws; any other caller gets the first evaluator the CPU runs.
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
