// The vector evaluators of this build, by their test seams, for the tests
// that put every one of them against the rule.
#pragma once

#include <vector>

#include "fractal/evaluators/vector_evaluator_test_helper.h"

inline std::vector<const VectorEvaluatorProbes*> VectorProbesOfThisBuild() {
  std::vector<const VectorEvaluatorProbes*> probes;
#if TESMIROV_AVX512_EVALUATOR
  probes.push_back(&kAvx512Probes);
#endif
#if TESMIROV_FMA_EVALUATOR
  probes.push_back(&kFmaProbes);
#endif
#if TESMIROV_WASM_EVALUATOR
  probes.push_back(&kWasmProbes);
#endif
  return probes;
}
