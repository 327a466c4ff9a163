// Where a raster position lies in the plane. The divisors are those of a
// 640 x 480 screen, although the raster is 1601 x 801: the zoom centre and the
// aspect of the picture follow from them.
#include "fractal/extended.h"
#include "fractal/mandelbrot.h"
#include "fractal/precision.h"

namespace {
constexpr double kColumnDivisor = 639.0;
constexpr double kColumnOffset = 2.0;
constexpr double kRowDivisor = 479.0;
constexpr double kRowOffset = 1.0;
constexpr Extended kZoomDivisor = 10.0L;
}  // namespace

Complex MapPosition(int16_t x, int16_t y, int16_t zoom) {
  EnsureExtendedPrecision();
  Complex c{static_cast<double>(x), static_cast<double>(y)};
  c.re = static_cast<double>(X(c.re) / kColumnDivisor - kColumnOffset);
  c.im = static_cast<double>(X(c.im) / kRowDivisor - kRowOffset);
  // The scale stays in extended precision: it is never stored as a double.
  const Extended scale = static_cast<Extended>(zoom) / kZoomDivisor;
  c.re = static_cast<double>(c.re / scale);
  c.im = static_cast<double>(c.im / scale);
  return c;
}
