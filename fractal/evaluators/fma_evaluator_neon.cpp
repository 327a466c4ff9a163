// The FMA evaluator on 64-bit ARM: vector_step.h's step on NEON, two lanes
// to a vector. NEON is part of the baseline there: no target region to open.
#include <arm_neon.h>

#include "fractal/evaluators/lane_unit_begin.h"
#include "fractal/evaluators/target_begin.h"

namespace {

// The lane set. A mask is a vector whose lanes are all ones or all zeros.
using Vec = float64x2_t;
using Mask = uint64x2_t;
struct Pair {
  Vec hi;
  Vec lo;
};
constexpr int kWidth = 2;
// Thirty-two registers: the z of several vectors and the step's temporaries.
constexpr int kVectors = 6;

Vec Splat(double value) { return vdupq_n_f64(value); }
Vec Zero() { return vdupq_n_f64(0.0); }
Vec Load(const double* from) { return vld1q_f64(from); }
void Store(double* to, Vec v) { vst1q_f64(to, v); }
uint64x2_t Bits(Vec v) { return vreinterpretq_u64_f64(v); }
Vec FromBits(uint64x2_t bits) { return vreinterpretq_f64_u64(bits); }

Vec Add(Vec a, Vec b) { return vaddq_f64(a, b); }
Vec Sub(Vec a, Vec b) { return vsubq_f64(a, b); }
Vec Mul(Vec a, Vec b) { return vmulq_f64(a, b); }
Vec Abs(Vec v) { return vabsq_f64(v); }
Vec Max(Vec a, Vec b) { return vmaxq_f64(a, b); }
Vec Min(Vec a, Vec b) { return vminq_f64(a, b); }
Vec MulAdd(Vec a, Vec b, Vec c) { return vfmaq_f64(c, a, b); }
// a * b + (-c): the same value and sign of zero as a * b - c.
Vec MulSub(Vec a, Vec b, Vec c) { return vfmaq_f64(vnegq_f64(c), a, b); }
// Every NEON pipe adds and multiplies alike.
Vec AddOnMultiplier(Vec a, Vec b) { return vaddq_f64(a, b); }

Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = vmulq_f64(a, b);
  return {hi, vfmaq_f64(vnegq_f64(hi), a, b)};
}
// -0 - a * b: -0 for a zero product, as (-a) * b is.
Pair NegatedTwoProduct(Vec a, Vec b) {
  const Vec hi = vfmsq_f64(Splat(-0.0), a, b);
  return {hi, vfmsq_f64(vnegq_f64(hi), a, b)};
}
#include "fractal/evaluators/knuth_two_sum.h"

// The grid constant of hi + lo (hi = RN(hi + lo)) from the bits of its
// magnitude rounded toward zero: the double below |hi| where lo takes away
// from it, which is in the binade below where hi is a power of two.
Vec GridConstant(Pair p) {
  const uint64x2_t magnitude = Bits(vabsq_f64(p.hi));
  // lo of either sign of zero takes nothing away.
  const uint64x2_t takes_away =
      vbicq_u64(vshrq_n_u64(veorq_u64(Bits(p.hi), Bits(p.lo)), 63), vceqzq_f64(p.lo));
  const uint64x2_t binade =
      vandq_u64(vsubq_u64(magnitude, takes_away), vdupq_n_u64(0x7ff0000000000000));
  return vmulq_f64(FromBits(binade), Splat(0x1.8p-11));
}
#include "fractal/evaluators/grid_of_pair.h"
Vec Drift(Vec drift, Vec on_grid, Vec m) {
  return FromBits(vorrq_u64(Bits(drift), veorq_u64(Bits(on_grid), Bits(m))));
}

Mask LanesOf(unsigned bits) {
  const uint64x2_t lane = {1, 2};
  return vtstq_u64(vdupq_n_u64(bits), lane);
}
unsigned LaneBits(Mask mask) {
  return static_cast<unsigned>(vgetq_lane_u64(mask, 0) & 1) |
         static_cast<unsigned>(vgetq_lane_u64(mask, 1) & 2);
}
Mask AllLanes() { return vdupq_n_u64(~uint64_t{0}); }
Mask And(Mask a, Mask b) { return vandq_u64(a, b); }
Mask Or(Mask a, Mask b) { return vorrq_u64(a, b); }
Mask AndNot(Mask a, Mask b) { return vbicq_u64(a, b); }
bool AllOf(Mask mask) { return (vgetq_lane_u64(mask, 0) & vgetq_lane_u64(mask, 1)) != 0; }
bool AnyOf(Mask mask) { return (vgetq_lane_u64(mask, 0) | vgetq_lane_u64(mask, 1)) != 0; }
Vec Select(Mask mask, Vec yes, Vec no) { return vbslq_f64(mask, yes, no); }

Mask Equal(Mask within, Vec a, Vec b) { return vandq_u64(within, vceqq_f64(a, b)); }
Mask NotEqual(Mask within, Vec a, Vec b) { return vbicq_u64(within, vceqq_f64(a, b)); }
Mask Greater(Mask within, Vec a, Vec b) { return vandq_u64(within, vcgtq_f64(a, b)); }
Mask NotLess(Mask within, Vec a, Vec b) { return vandq_u64(within, vcgeq_f64(a, b)); }
Mask NotGreater(Mask within, Vec a, Vec b) { return vandq_u64(within, vcleq_f64(a, b)); }

Mask ZeroOrNotBelow(Mask within, Vec v, double lowest) {
  return vandq_u64(within, vorrq_u64(vceqzq_f64(v), vcageq_f64(v, Splat(lowest))));
}
Mask ZeroOrWithin(Mask within, Vec v, double lowest, double beyond) {
  return vandq_u64(ZeroOrNotBelow(within, v, lowest), vcaltq_f64(v, Splat(beyond)));
}
Mask KeptBinades(Mask within, Vec drift) {
  return vbicq_u64(within, vtstq_u64(Bits(drift), vdupq_n_u64(~uint64_t{0x000fffffffffffff})));
}

void StoreKept(Mask keep, Vec v, double* to) {
  // Only the second lane kept: it moves to the first place.
  vst1q_f64(to, LaneBits(keep) == 2 ? vdupq_laneq_f64(v, 1) : v);
}

Vec WithLane(Vec v, int lane, double value) {
  return lane == 0 ? vsetq_lane_f64(value, v, 0) : vsetq_lane_f64(value, v, 1);
}

uint64_t OrOfLaneBits(Vec v) { return vgetq_lane_u64(Bits(v), 0) | vgetq_lane_u64(Bits(v), 1); }

Mask NonzeroBits(Vec v) { return vtstq_u64(Bits(v), Bits(v)); }

}  // namespace

#include "fractal/evaluators/lane_unit_end.h"
#include "fractal/evaluators/target_end.h"

namespace {

// Every 64-bit ARM CPU has fused multiply-adds and NEON.
bool FmaAvailable() { return true; }

}  // namespace

extern const Evaluator kFmaEvaluator = {
    .name = "fma",
    .unit = "fused multiply-add",
    .available = FmaAvailable,
    .escape_counts = EscapeCountsOfLanes,
    .iterate_orbits = IterateOrbitsOnLanes,
    .probes = &kLaneProbes,
};
