// The lockstep on fused multiply-adds in plain C++: the evaluator wherever
// there is no x87 unit; on x86 built for AVX2 and FMA, for comparison.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

// Whether this CPU runs it: every 64-bit ARM CPU; on x86, those with AVX2
// and FMA.
bool FmaAvailable();

void EscapeCountsFma(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsFma(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// One squaring step from each z, with c[i] for z[i], as the lockstep takes it
// (the guard, and the integer rule where it refuses): for tests.
void OrbitStepsFma(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next);
