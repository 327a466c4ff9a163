// Which evaluator draws: chosen once, from the CPU's features, the first time
// one is asked for.
#include "fractal/escape_counts.h"
#include "fractal/escape_counts_impl.h"
#include "fractal/precision.h"

namespace {

struct Evaluator {
  void (*escape_counts)(std::span<const Complex>, std::span<int16_t>);
  void (*iterate_orbits)(std::span<const Complex>, int16_t, std::span<Complex>);
};

}  // namespace

#if defined(__x86_64__) || defined(__i386__)

// Here, not in the vector units: this must run on every CPU.
bool Avx512Available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}
bool FmaAvailable() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

namespace {

// The x87 unit is the rule itself, and faster than the FMA lockstep: that one
// runs on x86 only in tests and benchmarks.
const Evaluator& Chosen() {
  static const Evaluator chosen = Avx512Available()
                                      ? Evaluator{EscapeCountsAvx512, IterateOrbitsAvx512}
                                      : Evaluator{EscapeCountsX87, IterateOrbitsX87};
  return chosen;
}

}  // namespace

#else

// 64-bit ARM has fused multiply-adds in every CPU.
bool FmaAvailable() { return true; }

namespace {

const Evaluator& Chosen() {
  static const Evaluator chosen{EscapeCountsFma, IterateOrbitsFma};
  return chosen;
}

}  // namespace

#endif

// The settings are made here rather than in the vector units, so that no
// inline function is compiled there with their flags and shared with others.
void EscapeCounts(std::span<const Complex> points, std::span<int16_t> counts) {
  EnsureExtendedPrecision();
  EnsureSseNearest();
  Chosen().escape_counts(points, counts);
}

void IterateOrbits(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  EnsureExtendedPrecision();
  EnsureSseNearest();
  Chosen().iterate_orbits(points, n, orbits);
}
