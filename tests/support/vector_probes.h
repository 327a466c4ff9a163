// The vector evaluators of this build, those whose entries carry test seams,
// for the tests that put every one of them against the rule.
#pragma once

#include <vector>

#include "fractal/evaluators/evaluators.h"
#include "fractal/evaluators/vector_evaluator_test_helper.h"

inline std::vector<const Evaluator*> VectorEvaluatorsOfThisBuild() {
  std::vector<const Evaluator*> vector_evaluators;
  for (const Evaluator& evaluator : Evaluators()) {
    if (evaluator.probes != nullptr) vector_evaluators.push_back(&evaluator);
  }
  return vector_evaluators;
}
