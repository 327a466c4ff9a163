// The orbit step, the squared modulus and the mapping of positions in the
// integer statement of the rounding rule: the same operations, grouping and
// roundings as on the x87 unit, bit for bit, on any CPU.
#pragma once

#include <cstdint>

#include "fractal/escape_time.h"
#include "fractal/map_position.h"

// z^2 + c, each part rounded to double once, with IterateOrbit's grouping.
Complex SoftOrbitStep(Complex z, Complex c);

// |z|^2 rounded to double once, as EscapeCount compares it with the bail-out.
double SoftSquaredModulus(Complex z);

// MapPosition's point.
Complex SoftMapPosition(int16_t x, int16_t y, int16_t zoom);
