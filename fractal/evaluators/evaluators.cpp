// The list of evaluators, from the entries their units define.
#include "fractal/evaluators/evaluators.h"

#define TESMIROV_EVALUATOR(entry) extern const Evaluator entry;
#include "fractal/evaluators/evaluator_list.def"

std::span<const Evaluator> Evaluators() {
  // Copied at the first call: each unit's entry is constant, initialized
  // before any code runs, while the order of initialization across units is
  // not fixed.
  static const Evaluator kEvaluators[] = {
#define TESMIROV_EVALUATOR(entry) entry,
#include "fractal/evaluators/evaluator_list.def"
  };
  return kEvaluators;
}

const Evaluator* FindEvaluator(std::string_view name) {
  for (const Evaluator& evaluator : Evaluators()) {
    if (evaluator.name == name) return &evaluator;
  }
  return nullptr;
}
