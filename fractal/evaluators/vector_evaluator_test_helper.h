// Test seams of the vector evaluators: their step's pieces one at a time, for
// the tests and for scripts/estimate-steps.sh, reached through each one's
// entry in Evaluators() (Evaluator::probes). Drawing never uses them.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

// Which of a vector evaluator's two ways of taking a step a probe takes.
enum class StepPath {
  kFastWithFallback,  // as the evaluator draws: the fast path, the exact step where it fails
  kExactOnly,         // the exact step alone, the fast path's fallback
};

// A value with a 64-bit significand as hi + lo, exactly.
struct ExtendedPair {
  double hi;
  double lo;
};

// Call them only where the evaluator's available() is true.
struct VectorEvaluatorProbes {
  int width;  // the lanes of one vector
  // One squaring step from each z, with c[i] for z[i], on `path`; fast[i]
  // tells whether the fast path settled lane i.
  void (*orbit_steps)(std::span<const Complex> z, std::span<const Complex> c,
                      std::span<Complex> next, StepPath path, std::span<bool> fast);
  // The evaluator's escape counts, with each point's z_n of the pass that
  // ended it in orbits[i]: IterateOrbit(points[i], counts[i]), bit for bit.
  void (*escape_counts_and_orbits)(std::span<const Complex> points, std::span<int16_t> counts,
                                   std::span<Complex> orbits);
  // The emulation's rounded operations: each sets out[i] so that
  // out[i].hi + out[i].lo is exactly the x87 unit's result with its 64-bit
  // significand (a * b, p + q), and outside[i] where lane i falls outside the
  // range in which the emulation is exact (the other outputs are then
  // unspecified). For sums, stored[i] is the result as a store to double
  // rounds it. a, b and p, q are of equal length, the outputs at least as
  // long; p and q hold 64-bit values with hi the value rounded to double.
  void (*rounded_products)(std::span<const double> a, std::span<const double> b,
                           std::span<ExtendedPair> out, std::span<bool> outside);
  void (*rounded_sums)(std::span<const ExtendedPair> p, std::span<const ExtendedPair> q,
                       std::span<ExtendedPair> out, std::span<double> stored,
                       std::span<bool> outside);
  // The fast path of one step of one vector, alone, where no part of c is
  // zero: from z.re, z.im, c.re, c.im and |c.im|, `width` lanes each, in
  // `in`, to the settled lanes of z.re and z.im in `out` (0 elsewhere).
  void (*fast_step_kernel)(const double* in, double* out);
};
