// The escape-time evaluator, as the plain statement of the rounding rule.
#include "fractal/escape_time.h"

#include "fractal/precision.h"
#include "fractal/rule/orbit_step.h"

Complex IterateOrbit(Complex c, int16_t n) {
  EnsureRoundingRule();
  Complex z{0.0, 0.0};
  // z.re := ((z.re * z.re) + c.re) - (z.im * z.im) and
  // z.im := ((z.im * t) + c.im) + (t * z.im), t the old z.re: the doubling
  // is two separate products of the old real part, as written.
  for (int k = 1; k <= n; ++k) z = OrbitStep(z, c);
  return z;
}

int16_t EscapeCount(Complex c) {
  EnsureRoundingRule();
  int16_t n = -1;
  for (;;) {
    ++n;
    const Complex z = IterateOrbit(c, n);
    const double m = SquaredModulus(z);
    if (n >= kIterationCap || m > kBailout) return n;
  }
}
