// The integer rule point by point: EscapeCount's passes with the integer
// statement of the rounding rule, on any CPU. The slowest evaluator, for
// comparison.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

void EscapeCountsInteger(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsInteger(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
