// The list of evaluators. fractal/CMakeLists.txt decides which units this
// build has.
#include "fractal/evaluators/evaluators.h"

#include "fractal/evaluators/integer_rule.h"
#if !TESMIROV_WASM_EVALUATORS
#include "fractal/evaluators/fma_lockstep.h"
#endif
#if TESMIROV_X86_EVALUATORS
#include "fractal/evaluators/avx512_evaluator.h"
#include "fractal/evaluators/x87_lockstep.h"
#endif

namespace {

bool Always() { return true; }

// The x87 unit is the rule itself, and faster than the FMA lockstep, which
// runs on x86 only in tests and benchmarks. The integer rule is the slowest:
// it is there to compare with.
constexpr Evaluator kEvaluators[] = {
#if TESMIROV_X86_EVALUATORS
    {"avx512", "AVX-512 (F and DQ)", Avx512Available, EscapeCountsAvx512, IterateOrbitsAvx512},
    {"x87", "the x87 unit", Always, EscapeCountsX87, IterateOrbitsX87},
    {"fma", "AVX2 and FMA", FmaAvailable, EscapeCountsFma, IterateOrbitsFma},
#elif TESMIROV_WASM_EVALUATORS
// WebAssembly has no fused multiply-add, so no FMA lockstep: until an
// evaluator of its own is listed here, the integer rule draws.
#else
    {"fma", "fused multiply-add", FmaAvailable, EscapeCountsFma, IterateOrbitsFma},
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
