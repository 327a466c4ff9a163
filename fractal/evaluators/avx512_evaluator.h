// The escape-time evaluator on AVX-512: the x87 unit's results exactly,
// eight points to a vector, by a fast path with the x87 rounding rule
// emulated as its fallback.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"
#include "fractal/evaluators/step_path.h"

// Whether this CPU (and its operating system) runs it.
bool Avx512Available();

// Call only where Avx512Available() is true.
void EscapeCountsAvx512(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsAvx512(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// One squaring step from each z, with c[i] for z[i], as the evaluator takes
// it on `path`; fast[i] tells whether the fast path settled lane i: for tests.
void OrbitStepsAvx512(std::span<const Complex> z, std::span<const Complex> c,
                      std::span<Complex> next, StepPath path, std::span<bool> fast);

// The fast path of one step of one vector, alone, as it runs where no part of
// c is zero, for scripts/estimate-steps.sh to measure in LLVM's model of a
// processor: from z.re, z.im, c.re, c.im and |c.im|, eight lanes each, in
// `in`, to the settled lanes of z.re and z.im in `out`.
void FastStepKernelAvx512(const double* in, double* out);

// A value with a 64-bit significand as hi + lo, exactly.
struct ExtendedPair {
  double hi;
  double lo;
};

// The evaluator's rounded operations one at a time, for tests. Each sets
// out[i] so that out[i].hi + out[i].lo is exactly the x87 unit's result with
// its 64-bit significand (a * b, p + q), and outside[i] where lane i falls
// outside the range in which the emulation is exact (the evaluator redoes
// such a step on the x87 unit; the other outputs are then unspecified). For
// sums, stored[i] is the result as a store to double rounds it. a, b and p, q
// are of equal length, the outputs at least as long; p and q hold 64-bit
// values with hi the value rounded to double.
void RoundedProductsAvx512(std::span<const double> a, std::span<const double> b,
                           std::span<ExtendedPair> out, std::span<bool> outside);
void RoundedSumsAvx512(std::span<const ExtendedPair> p, std::span<const ExtendedPair> q,
                       std::span<ExtendedPair> out, std::span<double> stored,
                       std::span<bool> outside);
