// The FMA evaluator on 64-bit POWER: vector_step.h's step on VSX, two lanes
// to a vector. VSX and its fused multiply-adds are part of the ppc64el
// baseline (POWER8): no target region to open.
#include <altivec.h>

#include "fractal/evaluators/lane_unit_begin.h"
#include "fractal/evaluators/target_begin.h"

namespace {

// The lane set. A mask is a vector whose lanes are all ones or all zeros.
// Lane i is element i, in memory order (little-endian element numbering).
using Vec = __vector double;
using Bits64 = __vector unsigned long long;
using Mask = __vector __bool long long;
struct Pair {
  Vec hi;
  Vec lo;
};
constexpr int kWidth = 2;
// Sixty-four vector registers: the z of several vectors and the step's
// temporaries.
constexpr int kVectors = 6;

Vec Splat(double value) { return vec_splats(value); }
Vec Zero() { return vec_splats(0.0); }
Vec Load(const double* from) { return vec_xl(0, from); }
void Store(double* to, Vec v) { vec_xst(v, 0, to); }
Bits64 Bits(Vec v) { return reinterpret_cast<Bits64>(v); }
Vec FromBits(Bits64 bits) { return reinterpret_cast<Vec>(bits); }
Bits64 SplatBits(uint64_t value) { return vec_splats(static_cast<unsigned long long>(value)); }
Mask AsMask(Bits64 bits) { return reinterpret_cast<Mask>(bits); }

Vec Add(Vec a, Vec b) { return vec_add(a, b); }
Vec Sub(Vec a, Vec b) { return vec_sub(a, b); }
Vec Mul(Vec a, Vec b) { return vec_mul(a, b); }
Vec Abs(Vec v) { return vec_abs(v); }
Vec Max(Vec a, Vec b) { return vec_max(a, b); }
Vec Min(Vec a, Vec b) { return vec_min(a, b); }
Vec MulAdd(Vec a, Vec b, Vec c) { return vec_madd(a, b, c); }
Vec MulSub(Vec a, Vec b, Vec c) { return vec_msub(a, b, c); }
// Every VSX pipe adds and multiplies alike.
Vec AddOnMultiplier(Vec a, Vec b) { return vec_add(a, b); }

Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = vec_mul(a, b);
  return {hi, vec_msub(a, b, hi)};
}
// -0 - a * b as (-a) * b + (-0): -0 for a zero product of either sign, as
// (-a) * b is. (VSX's negated forms negate the rounded result, which turns
// the +0 of -0 - (-0) into -0.)
Pair NegatedTwoProduct(Vec a, Vec b) {
  const Vec minus_a = vec_neg(a);
  const Vec hi = vec_madd(minus_a, b, Splat(-0.0));
  return {hi, vec_madd(minus_a, b, vec_neg(hi))};
}
#include "fractal/evaluators/knuth_two_sum.h"

// The grid constant of hi + lo (hi = RN(hi + lo)) from the bits of its
// magnitude rounded toward zero: the double below |hi| where lo takes away
// from it, which is in the binade below where hi is a power of two.
Vec GridConstant(Pair p) {
  const Bits64 magnitude = Bits(vec_abs(p.hi));
  // lo of either sign of zero takes nothing away.
  const Bits64 opposite = vec_sr(vec_xor(Bits(p.hi), Bits(p.lo)), SplatBits(63));
  const Bits64 takes_away = vec_andc(opposite, reinterpret_cast<Bits64>(vec_cmpeq(p.lo, Zero())));
  const Bits64 binade = vec_and(vec_sub(magnitude, takes_away), SplatBits(0x7ff0000000000000));
  return vec_mul(FromBits(binade), Splat(0x1.8p-11));
}
#include "fractal/evaluators/grid_of_pair.h"
Vec Drift(Vec drift, Vec on_grid, Vec m) {
  return FromBits(vec_or(Bits(drift), vec_xor(Bits(on_grid), Bits(m))));
}

Mask LanesOf(unsigned bits) {
  const Bits64 lanes = {(bits & 1) != 0 ? ~0ull : 0ull, (bits & 2) != 0 ? ~0ull : 0ull};
  return AsMask(lanes);
}
unsigned LaneBits(Mask mask) {
  const Bits64 bits = reinterpret_cast<Bits64>(mask);
  return static_cast<unsigned>(bits[0] & 1) | static_cast<unsigned>(bits[1] & 2);
}
Mask AllLanes() { return AsMask(SplatBits(~uint64_t{0})); }
Mask And(Mask a, Mask b) { return vec_and(a, b); }
Mask Or(Mask a, Mask b) { return vec_or(a, b); }
Mask AndNot(Mask a, Mask b) { return vec_andc(a, b); }
bool AllOf(Mask mask) {
  return (reinterpret_cast<Bits64>(mask)[0] & reinterpret_cast<Bits64>(mask)[1]) != 0;
}
bool AnyOf(Mask mask) {
  return (reinterpret_cast<Bits64>(mask)[0] | reinterpret_cast<Bits64>(mask)[1]) != 0;
}
Vec Select(Mask mask, Vec yes, Vec no) { return vec_sel(no, yes, mask); }

Mask Equal(Mask within, Vec a, Vec b) { return vec_and(within, vec_cmpeq(a, b)); }
Mask NotEqual(Mask within, Vec a, Vec b) { return vec_andc(within, vec_cmpeq(a, b)); }
Mask Greater(Mask within, Vec a, Vec b) { return vec_and(within, vec_cmpgt(a, b)); }
Mask NotLess(Mask within, Vec a, Vec b) { return vec_and(within, vec_cmpge(a, b)); }
Mask NotGreater(Mask within, Vec a, Vec b) { return vec_and(within, vec_cmple(a, b)); }

Mask ZeroOrNotBelow(Mask within, Vec v, double lowest) {
  return vec_and(within, vec_or(vec_cmpeq(v, Zero()), vec_cmpge(vec_abs(v), Splat(lowest))));
}
Mask ZeroOrWithin(Mask within, Vec v, double lowest, double beyond) {
  return vec_and(ZeroOrNotBelow(within, v, lowest), vec_cmplt(vec_abs(v), Splat(beyond)));
}
Mask KeptBinades(Mask within, Vec drift) {
  const Bits64 fields = vec_and(Bits(drift), SplatBits(~uint64_t{0x000fffffffffffff}));
  return vec_and(within, vec_cmpeq(fields, SplatBits(0)));
}

void StoreKept(Mask keep, Vec v, double* to) {
  // Only the second lane kept: it moves to the first place.
  Store(to, LaneBits(keep) == 2 ? Splat(v[1]) : v);
}

Vec WithLane(Vec v, int lane, double value) {
  v[lane] = value;
  return v;
}

uint64_t OrOfLaneBits(Vec v) { return Bits(v)[0] | Bits(v)[1]; }

Mask NonzeroBits(Vec v) { return vec_nor(vec_cmpeq(Bits(v), SplatBits(0)), AsMask(SplatBits(0))); }

}  // namespace

#include "fractal/evaluators/lane_unit_end.h"
#include "fractal/evaluators/target_end.h"

namespace {

// Every POWER8 and later has VSX.
bool FmaAvailable() { return true; }

}  // namespace

extern const Evaluator kFmaEvaluator = {
    .name = "fma",
    .unit = "fused multiply-add on VSX",
    .available = FmaAvailable,
    .escape_counts = EscapeCountsOfLanes,
    .iterate_orbits = IterateOrbitsOnLanes,
    .probes = &kLaneProbes,
};
