// The lockstep on fused multiply-adds in plain C++: the evaluator wherever
// there is no x87 unit; on x86 built for AVX2 and FMA, for comparison.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"
#include "fractal/evaluators/step_path.h"

// Whether this CPU runs it: every 64-bit ARM CPU; on x86, those with AVX2
// and FMA.
bool FmaAvailable();

void EscapeCountsFma(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsFma(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// One squaring step from each z, with c[i] for z[i], as the lockstep takes it
// on `path` (the integer rule where the emulation's guard refuses); fast[i]
// tells whether the fast path settled lane i: for tests.
void OrbitStepsFma(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next,
                   StepPath path, std::span<bool> fast);

// The lanes of one vector register: two on NEON, four on AVX2.
#if defined(__aarch64__)
inline constexpr int kVectorLanes = 2;
#else
inline constexpr int kVectorLanes = 4;
#endif

// The fast path of one step of one vector of lanes, alone, for
// scripts/estimate-steps.sh to measure in LLVM's model of a processor: from
// z.re, z.im, c.re, c.im and |c.im|, kVectorLanes lanes each, in `in`, to z.re and
// z.im in `out` and whether each lane is unsettled (1) in `unsettled`.
void FastStepKernelFma(const double* __restrict in, double* __restrict out,
                       uint64_t* __restrict unsettled);
