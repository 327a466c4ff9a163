// Where a raster position lies in the plane.
#include "fractal/map_position.h"

#include "fractal/map_constants.h"
#include "fractal/precision.h"

#if TESMIROV_X87_RULE
#include "fractal/rule/extended.h"

Complex MapPosition(int16_t x, int16_t y, int16_t zoom) {
  EnsureRoundingRule();
  Complex c{static_cast<double>(x), static_cast<double>(y)};
  c.re = static_cast<double>(X(c.re) / kColumnDivisor - kColumnOffset);
  c.im = static_cast<double>(X(c.im) / kRowDivisor - kRowOffset);
  // The scale stays in extended precision: it is never stored as a double.
  const Extended scale = static_cast<Extended>(zoom) / X(kZoomDivisor);
  c.re = static_cast<double>(c.re / scale);
  c.im = static_cast<double>(c.im / scale);
  return c;
}
#else
#include "fractal/rule/soft_step.h"

// The integer rule needs no settings; they are made here as at every entry
// point, so that what follows on this thread finds them made.
Complex MapPosition(int16_t x, int16_t y, int16_t zoom) {
  EnsureRoundingRule();
  return SoftMapPosition(x, y, zoom);
}
#endif
