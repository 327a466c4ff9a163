// Which evaluator draws: chosen once, from the CPU's features, the first time
// one is asked for.
#include "fractal/escape_counts.h"
#include "fractal/escape_counts_impl.h"
#include "fractal/precision.h"

// Here, not in the AVX-512 unit: this must run on every CPU.
bool Avx512Available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

namespace {

struct Evaluator {
  void (*escape_counts)(std::span<const Complex>, std::span<int16_t>);
  void (*iterate_orbits)(std::span<const Complex>, int16_t, std::span<Complex>);
};

const Evaluator& Chosen() {
  static const Evaluator chosen = Avx512Available()
                                      ? Evaluator{EscapeCountsAvx512, IterateOrbitsAvx512}
                                      : Evaluator{EscapeCountsX87, IterateOrbitsX87};
  return chosen;
}

}  // namespace

// The settings are made here rather than in the AVX-512 unit, so that no
// inline function is compiled there with its flags and shared with others.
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
