// The implementations behind EscapeCounts and IterateOrbits, one per
// instruction set, for the dispatch and for tests that must run each of them
// whatever the CPU under them would choose.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/mandelbrot.h"

// The lockstep on fused multiply-adds in plain C++: the evaluator wherever
// there is no x87 unit; on x86 built for AVX2 and FMA, for comparison.
bool FmaAvailable();
void EscapeCountsFma(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsFma(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
// One squaring step from each z, with c[i] for z[i], as the lockstep takes it
// (the guard, and the integer rule where it refuses): for tests.
void OrbitStepsFma(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next);

#if defined(__x86_64__) || defined(__i386__)
// The x87 lockstep: runs on every x86 CPU.
void EscapeCountsX87(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsX87(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// Whether this CPU (and its operating system) runs the AVX-512 evaluator.
bool Avx512Available();

// The AVX-512 evaluator; call only where Avx512Available() is true.
void EscapeCountsAvx512(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsAvx512(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// A value with a 64-bit significand as hi + lo, exactly.
struct ExtendedPair {
  double hi;
  double lo;
};

// The AVX-512 evaluator's rounded operations one at a time, for tests. Each
// sets out[i] so that out[i].hi + out[i].lo is exactly the x87 unit's result
// with its 64-bit significand (a * b, p + q), and outside[i] where lane i
// falls outside the range in which the emulation is exact (the evaluator
// redoes such a step on the x87 unit; the other outputs are then
// unspecified). For sums, stored[i] is the result as a store to double
// rounds it. a, b and p, q are of equal length, the outputs at least as long;
// p and q hold 64-bit values with hi the value rounded to double.
void RoundedProductsAvx512(std::span<const double> a, std::span<const double> b,
                           std::span<ExtendedPair> out, std::span<bool> outside);
void RoundedSumsAvx512(std::span<const ExtendedPair> p, std::span<const ExtendedPair> q,
                       std::span<ExtendedPair> out, std::span<double> stored,
                       std::span<bool> outside);
#endif
