// The WebAssembly evaluator: vector_step.h's step on wasm's SIMD128, two
// lanes to a vector. Without a fused multiply-add, a product's error term
// comes from Veltkamp's split and Dekker's product, and a multiply-add
// rounds twice, which the fast path's bound allows (guard_bounds.h).
#include <wasm_simd128.h>

#include "fractal/evaluators/lane_unit_begin.h"

#define TESMIROV_TARGET "simd128"
#include "fractal/evaluators/target_begin.h"

namespace {

// The lane set. A mask is a vector whose lanes are all ones or all zeros.
using Vec = v128_t;
using Mask = v128_t;
struct Pair {
  Vec hi;
  Vec lo;
};
constexpr int kWidth = 2;
constexpr int kVectors = 6;

Vec Splat(double value) { return wasm_f64x2_splat(value); }
Vec Zero() { return wasm_f64x2_splat(0.0); }
Vec Load(const double* from) { return wasm_v128_load(from); }
void Store(double* to, Vec v) { wasm_v128_store(to, v); }
Vec SplatBits(uint64_t bits) { return wasm_u64x2_splat(bits); }

Vec Add(Vec a, Vec b) { return wasm_f64x2_add(a, b); }
Vec Sub(Vec a, Vec b) { return wasm_f64x2_sub(a, b); }
Vec Mul(Vec a, Vec b) { return wasm_f64x2_mul(a, b); }
Vec Abs(Vec v) { return wasm_f64x2_abs(v); }
// The pseudo-minimum and maximum, one instruction each where wasm's own
// would fix up NaNs and zeros: these are magnitudes, no NaN among them where
// the result counts.
Vec Max(Vec a, Vec b) { return wasm_f64x2_pmax(a, b); }
Vec Min(Vec a, Vec b) { return wasm_f64x2_pmin(a, b); }
// Rounded twice: the product, then the sum.
Vec MulAdd(Vec a, Vec b, Vec c) { return wasm_f64x2_add(wasm_f64x2_mul(a, b), c); }
Vec MulSub(Vec a, Vec b, Vec c) { return wasm_f64x2_sub(wasm_f64x2_mul(a, b), c); }
Vec AddOnMultiplier(Vec a, Vec b) { return wasm_f64x2_add(a, b); }

// Veltkamp's split: a == hi + lo exactly, each with at most 26 significant
// bits, so that the products of the parts are exact; where |a| < 2^996
// (beyond, the product by 2^27 + 1 overflows and leaves NaN).
Pair Split(Vec a) {
  const Vec scaled = wasm_f64x2_mul(a, Splat(0x1.0000002p27));  // 2^27 + 1
  const Vec hi = wasm_f64x2_sub(scaled, wasm_f64x2_sub(scaled, a));
  return {hi, wasm_f64x2_sub(a, hi)};
}
// Dekker's product: the parts' products summed into the error of RN(a * b).
Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = wasm_f64x2_mul(a, b);
  const Pair x = Split(a), y = Split(b);
  const Vec error = wasm_f64x2_add(
      wasm_f64x2_add(wasm_f64x2_sub(wasm_f64x2_mul(x.hi, y.hi), hi), wasm_f64x2_mul(x.hi, y.lo)),
      wasm_f64x2_mul(x.lo, y.hi));
  return {hi, wasm_f64x2_add(error, wasm_f64x2_mul(x.lo, y.lo))};
}
// -(a * b): -0 for a zero product, as (-a) * b is.
Pair NegatedTwoProduct(Vec a, Vec b) {
  const Pair p = TwoProduct(a, b);
  return {wasm_f64x2_neg(p.hi), wasm_f64x2_neg(p.lo)};
}
#include "fractal/evaluators/knuth_two_sum.h"

// The grid constant of hi + lo (hi = RN(hi + lo)) from the bits of its
// magnitude rounded toward zero: the double below |hi| where lo takes away
// from it, which is in the binade below where hi is a power of two. lo of
// either sign of zero takes nothing away.
Vec GridConstant(Pair p) {
  const Vec magnitude = wasm_f64x2_abs(p.hi);
  const Vec takes_away =
      wasm_v128_andnot(wasm_u64x2_shr(wasm_v128_xor(p.hi, p.lo), 63), wasm_f64x2_eq(p.lo, Zero()));
  const Vec binade =
      wasm_v128_and(wasm_i64x2_sub(magnitude, takes_away), SplatBits(0x7ff0000000000000));
  return wasm_f64x2_mul(binade, Splat(0x1.8p-11));
}
#include "fractal/evaluators/grid_of_pair.h"
Vec Drift(Vec drift, Vec on_grid, Vec m) { return wasm_v128_or(drift, wasm_v128_xor(on_grid, m)); }

Mask LanesOf(unsigned bits) {
  const Vec lane = wasm_u64x2_make(1, 2);
  return wasm_i64x2_eq(wasm_v128_and(SplatBits(bits), lane), lane);
}
unsigned LaneBits(Mask mask) { return wasm_i64x2_bitmask(mask); }
Mask AllLanes() { return SplatBits(~uint64_t{0}); }
Mask And(Mask a, Mask b) { return wasm_v128_and(a, b); }
Mask Or(Mask a, Mask b) { return wasm_v128_or(a, b); }
Mask AndNot(Mask a, Mask b) { return wasm_v128_andnot(a, b); }
bool AllOf(Mask mask) { return wasm_i64x2_all_true(mask); }
bool AnyOf(Mask mask) { return wasm_v128_any_true(mask); }
Vec Select(Mask mask, Vec yes, Vec no) { return wasm_v128_bitselect(yes, no, mask); }

Mask Equal(Mask within, Vec a, Vec b) { return wasm_v128_and(within, wasm_f64x2_eq(a, b)); }
Mask NotEqual(Mask within, Vec a, Vec b) { return wasm_v128_and(within, wasm_f64x2_ne(a, b)); }
Mask Greater(Mask within, Vec a, Vec b) { return wasm_v128_and(within, wasm_f64x2_gt(a, b)); }
Mask NotLess(Mask within, Vec a, Vec b) { return wasm_v128_and(within, wasm_f64x2_ge(a, b)); }
Mask NotGreater(Mask within, Vec a, Vec b) { return wasm_v128_and(within, wasm_f64x2_le(a, b)); }

Mask ZeroOrNotBelow(Mask within, Vec v, double lowest) {
  return wasm_v128_and(within, wasm_v128_or(wasm_f64x2_eq(v, Zero()),
                                            wasm_f64x2_ge(wasm_f64x2_abs(v), Splat(lowest))));
}
Mask ZeroOrWithin(Mask within, Vec v, double lowest, double beyond) {
  return wasm_v128_and(ZeroOrNotBelow(within, v, lowest),
                       wasm_f64x2_lt(wasm_f64x2_abs(v), Splat(beyond)));
}
Mask KeptBinades(Mask within, Vec drift) {
  const Vec fields = wasm_v128_and(drift, SplatBits(~uint64_t{0x000fffffffffffff}));
  return wasm_v128_and(within, wasm_i64x2_eq(fields, SplatBits(0)));
}

void StoreKept(Mask keep, Vec v, double* to) {
  // Only the second lane kept: it moves to the first place.
  wasm_v128_store(to, LaneBits(keep) == 2 ? wasm_i64x2_shuffle(v, v, 1, 1) : v);
}
Vec WithLane(Vec v, int lane, double value) {
  return lane == 0 ? wasm_f64x2_replace_lane(v, 0, value) : wasm_f64x2_replace_lane(v, 1, value);
}
uint64_t OrOfLaneBits(Vec v) {
  return wasm_u64x2_extract_lane(wasm_v128_or(v, wasm_i64x2_shuffle(v, v, 1, 0)), 0);
}
Mask NonzeroBits(Vec v) { return wasm_v128_not(wasm_i64x2_eq(v, SplatBits(0))); }

}  // namespace

#include "fractal/evaluators/lane_unit_end.h"
#include "fractal/evaluators/target_end.h"

namespace {

// A module with vector instructions loads only where the engine has them.
bool WasmAvailable() { return true; }

}  // namespace

extern const Evaluator kWasmEvaluator = {
    .name = "wasm",
    .unit = "WebAssembly SIMD",
    .available = WasmAvailable,
    .escape_counts = EscapeCountsOfLanes,
    .iterate_orbits = IterateOrbitsOnLanes,
    .probes = &kLaneProbes,
};
