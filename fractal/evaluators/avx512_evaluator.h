// The escape-time evaluator on AVX-512: the x87 unit's results exactly,
// eight points to a vector (vector_step.h).
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

// Whether this CPU (and its operating system) runs it.
bool Avx512Available();

// Call only where Avx512Available() is true.
void EscapeCountsAvx512(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsAvx512(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
