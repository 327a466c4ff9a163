// The x87 lockstep: points side by side on the x87 unit. Runs on every x86
// CPU.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

void EscapeCountsX87(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsX87(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
