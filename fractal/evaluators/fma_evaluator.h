// The escape-time evaluator on fused multiply-adds: the x87 unit's results
// exactly, by vector_step.h's step, wherever a vector unit has them (AVX2
// and FMA on x86, fma_evaluator_avx2.cpp; NEON on 64-bit ARM, where it is
// the fast one, fma_evaluator_neon.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

// Whether this CPU runs it: every 64-bit ARM CPU; on x86, those with AVX2
// and FMA.
bool FmaAvailable();

// Call only where FmaAvailable() is true.
void EscapeCountsFma(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsFma(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
