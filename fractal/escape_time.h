// The escape-time evaluator: points of the plane, Mandelbrot orbits and escape
// counts.
//
// All of the fractal arithmetic follows one rounding rule: each expression is evaluated with a
// 64-bit significand (x87 extended precision, round to nearest even) and
// rounded to double only when it is stored. The colours of boundary pixels
// depend on it bit for bit.
#pragma once

#include <cstdint>

// Xlib's X.h defines Complex as a macro: a unit that includes both would
// compile only in one order of its includes. Keep X headers out of such units.
#if defined(Complex) || defined(X_H)
#error "X11/X.h is included beside the fractal arithmetic: its Complex macro clashes with ours."
#endif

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
