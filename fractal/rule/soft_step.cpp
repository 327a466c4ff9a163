// The formulas of IterateOrbit, EscapeCount and MapPosition, written out with
// the integer operations.
#include "fractal/rule/soft_step.h"

#include "fractal/map_constants.h"
#include "fractal/rule/soft_extended.h"

namespace {

SoftExtended S(double value) { return SoftFromDouble(value); }

}  // namespace

Complex SoftOrbitStep(Complex z, Complex c) {
  const double t = z.re;
  const SoftExtended re_re = SoftMultiply(S(z.re), S(z.re));
  const SoftExtended im_im = SoftMultiply(S(z.im), S(z.im));
  const SoftExtended im_t = SoftMultiply(S(z.im), S(t));
  const SoftExtended t_im = SoftMultiply(S(t), S(z.im));
  return {SoftToDouble(SoftSubtract(SoftAdd(re_re, S(c.re)), im_im)),
          SoftToDouble(SoftAdd(SoftAdd(im_t, S(c.im)), t_im))};
}

double SoftSquaredModulus(Complex z) {
  return SoftToDouble(SoftAdd(SoftMultiply(S(z.re), S(z.re)), SoftMultiply(S(z.im), S(z.im))));
}

Complex SoftMapPosition(int16_t x, int16_t y, int16_t zoom) {
  Complex c{static_cast<double>(x), static_cast<double>(y)};
  c.re = SoftToDouble(SoftSubtract(SoftDivide(S(c.re), S(kColumnDivisor)), S(kColumnOffset)));
  c.im = SoftToDouble(SoftSubtract(SoftDivide(S(c.im), S(kRowDivisor)), S(kRowOffset)));
  // The scale stays at 64 bits: it is never stored as a double.
  const SoftExtended scale = SoftDivide(S(static_cast<double>(zoom)), S(kZoomDivisor));
  c.re = SoftToDouble(SoftDivide(S(c.re), scale));
  c.im = SoftToDouble(SoftDivide(S(c.im), scale));
  return c;
}
