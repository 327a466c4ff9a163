// The integer rule point by point, pass by pass as EscapeCount takes them.
#include <cassert>
#include <cstdint>
#include <span>

#include "fractal/evaluators/evaluators.h"
#include "fractal/rule/soft_step.h"

namespace {

Complex SoftIterate(Complex c, int16_t n) {
  Complex z{0.0, 0.0};
  for (int16_t k = 1; k <= n; ++k) z = SoftOrbitStep(z, c);
  return z;
}

void EscapeCountsInteger(std::span<const Complex> points, std::span<int16_t> counts) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  for (size_t i = 0; i < points.size(); ++i) {
    for (int16_t n = 0;; ++n) {
      if (n >= kIterationCap || SoftSquaredModulus(SoftIterate(points[i], n)) > kBailout) {
        counts[i] = n;
        break;
      }
    }
  }
}

void IterateOrbitsInteger(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  for (size_t i = 0; i < points.size(); ++i) orbits[i] = SoftIterate(points[i], n);
}

bool Always() { return true; }

}  // namespace

// Runs on every CPU.
extern const Evaluator kIntegerEvaluator = {
    .name = "integer",
    .unit = "integer arithmetic",
    .available = Always,
    .escape_counts = EscapeCountsInteger,
    .iterate_orbits = IterateOrbitsInteger,
};
