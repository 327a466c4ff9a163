// The list of evaluators. fractal/CMakeLists.txt decides which units this
// build has.
#include "fractal/evaluators/evaluators.h"

#include "fractal/evaluators/integer_rule.h"
#if TESMIROV_FMA_EVALUATOR
#include "fractal/evaluators/fma_evaluator.h"
#endif
#if TESMIROV_WASM_EVALUATOR
#include "fractal/evaluators/wasm_evaluator.h"
#endif
#if TESMIROV_AVX512_EVALUATOR
#include "fractal/evaluators/avx512_evaluator.h"
#endif
#if TESMIROV_X87_EVALUATOR
#include "fractal/evaluators/x87_lockstep.h"
#endif

namespace {

bool Always() { return true; }

// Of two that measure within kSameSpeed of each other, the earlier in this
// list draws: on x86 the AVX-512 evaluator, then the x87 lockstep (the rule
// itself), then the FMA evaluator; the integer rule, the slowest, last.
constexpr Evaluator kEvaluators[] = {
#if TESMIROV_AVX512_EVALUATOR
    {"avx512", "AVX-512 (F and DQ)", Avx512Available, EscapeCountsAvx512, IterateOrbitsAvx512},
#endif
#if TESMIROV_X87_EVALUATOR
    {"x87", "the x87 unit", Always, EscapeCountsX87, IterateOrbitsX87},
#endif
#if TESMIROV_FMA_EVALUATOR && TESMIROV_X87_RULE
    {"fma", "AVX2 and FMA", FmaAvailable, EscapeCountsFma, IterateOrbitsFma},
#elif TESMIROV_FMA_EVALUATOR
    {"fma", "fused multiply-add", FmaAvailable, EscapeCountsFma, IterateOrbitsFma},
#endif
#if TESMIROV_WASM_EVALUATOR
    {"wasm", "WebAssembly SIMD", WasmAvailable, EscapeCountsWasm, IterateOrbitsWasm},
#endif
    {"integer", "integer arithmetic", Always, EscapeCountsInteger, IterateOrbitsInteger},
};

}  // namespace

std::span<const Evaluator> Evaluators() { return kEvaluators; }

const Evaluator* FindEvaluator(std::string_view name) {
  for (const Evaluator& evaluator : kEvaluators) {
    if (evaluator.name == name) return &evaluator;
  }
  return nullptr;
}
