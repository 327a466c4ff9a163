// One squaring step and one squared modulus on the x87 unit, exactly as
// IterateOrbit and EscapeCount compute them, for evaluators that keep their
// orbits elsewhere and hand single steps back to the x87 unit.
#pragma once

#include "fractal/escape_time.h"
#include "fractal/rule/extended.h"

// z^2 + c, each part rounded to double once, with IterateOrbit's grouping.
inline Complex X87OrbitStep(Complex z, Complex c) {
  const double t = z.re;
  return {static_cast<double>((X(z.re) * z.re + c.re) - X(z.im) * z.im),
          static_cast<double>((X(z.im) * t + c.im) + X(t) * z.im)};
}

// |z|^2 rounded to double once, as EscapeCount compares it with the bail-out.
inline double X87SquaredModulus(Complex z) {
  return static_cast<double>(X(z.re) * z.re + X(z.im) * z.im);
}
