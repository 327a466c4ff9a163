// The arithmetic behind every pixel: points of the plane, Mandelbrot orbits,
// escape counts, and where a raster position lies in the plane.
//
// All of it follows one rounding rule: each expression is evaluated with a
// 64-bit significand (x87 extended precision, round to nearest even) and
// rounded to double only when it is stored. The colours of boundary pixels
// depend on it bit for bit.
#pragma once

#include <cstdint>

struct Complex {
  double re;
  double im;
};

inline constexpr int16_t kIterationCap = 30;
inline constexpr double kBailout = 4.0;  // on the squared modulus, tested with >

// Returns z_n of the orbit z_0 = 0, z_(k+1) = z_k^2 + c; (0, 0) for n <= 0.
// Every call starts again from z_0.
Complex IterateOrbit(Complex c, int16_t n);

// Returns the first k >= 1 with |z_k|^2 > 4 when that k is below the cap, and
// the cap otherwise: a count in 1..30. Recomputes the orbit from zero for every
// k, so a point that reaches the cap costs 465 squaring steps.
int16_t EscapeCount(Complex c);

// Returns the point c of the frame with the given zoom (1..100) that the raster
// position (x, y) shows. (1278, 479) is c = 0 in every frame.
Complex MapPosition(int16_t x, int16_t y, int16_t zoom);
