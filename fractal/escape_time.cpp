// The escape-time evaluator, as the plain statement of the rounding rule.
#include "fractal/extended.h"
#include "fractal/mandelbrot.h"
#include "fractal/precision.h"

Complex IterateOrbit(Complex c, int16_t n) {
  EnsureExtendedPrecision();
  Complex z{0.0, 0.0};
  for (int k = 1; k <= n; ++k) {
    const double t = z.re;
    z.re = static_cast<double>((X(z.re) * z.re + c.re) - X(z.im) * z.im);
    // The doubling is two separate products of the old real part, as written.
    z.im = static_cast<double>((X(z.im) * t + c.im) + X(t) * z.im);
  }
  return z;
}

int16_t EscapeCount(Complex c) {
  EnsureExtendedPrecision();
  int16_t n = -1;
  for (;;) {
    ++n;
    const Complex z = IterateOrbit(c, n);
    const double m = static_cast<double>(X(z.re) * z.re + X(z.im) * z.im);
    if (n >= kIterationCap || m > kBailout) return n;
  }
}
