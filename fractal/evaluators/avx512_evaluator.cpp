// The escape-time evaluator on AVX-512: the x87 unit's results exactly,
// eight points to a vector and several vectors in flight.
//
// Each step is first taken on the fast path (FastStep): the exact value of
// z^2 + c and a bound on how far the x87 unit's roundings can move it, which
// settles the stored result wherever both ends of the bound round to the same
// double (guard_bounds.h). A vector with a lane the fast path cannot settle
// takes that step again with the x87 rounding rule emulated (ExactStep):
//
// A value with a 64-bit significand is held as a pair of doubles hi + lo.
// Products come exact out of an FMA, sums out of TwoSum; each result is then
// rounded to the 64-bit grid of its binade by adding and subtracting a
// constant whose ulp is that grid, and a store to double is one more
// round-to-nearest addition of the two halves. All of it is exact only while
// the operands stay within a range (see ZInRange, InBounds, NarrowSpan and
// the sums' guard); a lane that leaves it takes that one step on the x87
// unit. Built without contraction or reassociation: either would break the
// error terms, the rounding constants and the fast path's bound.
//
// The points take their passes a pass at a time: pass n for every point still
// going on, 48 points side by side, all from z = 0 and n steps long, so that
// the steps themselves need no bookkeeping of which lane's pass ends when.
#include "fractal/evaluators/avx512_evaluator.h"

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <utility>

#include "fractal/evaluators/guard_bounds.h"
#include "fractal/rule/x87_step.h"

// Runs on every CPU: at the baseline.
bool Avx512Available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

// Every function defined from here on is given the target attribute of
// AVX-512 (F and DQ); the unit itself is compiled for the baseline. So the
// inline and template functions of the headers above are compiled for the
// baseline too, and the copy of one that the linker keeps for every caller
// runs on any CPU. The functions below that are not local to this unit run
// only where Avx512Available() is true.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
#endif

namespace {

using Vec = __m512d;
using Mask = __mmask8;
constexpr int kWidth = 8;

// Enough independent vectors that one step's long chain of dependent
// operations does not leave the floating-point units idle: their chains
// overlap in the processor's window.
constexpr int kVectors = 6;
constexpr int kLanes = kWidth * kVectors;

// Sums on the multiply-add units, a * 1 + b with its one rounding: the same
// result as a + b, including the sign of a zero, while the adders are the
// busiest units. Rounded toward zero, a result keeps the binade of the exact
// value. (The zero-masking forms with every lane set: GCC 12 warns about the
// undefined source register of the plain ones.)
Vec AddOnMultiplier(Vec a, Vec b) { return _mm512_fmadd_pd(a, _mm512_set1_pd(1.0), b); }
Vec AddTowardZero(Vec a, Vec b) {
  return _mm512_maskz_fmadd_round_pd(0xff, a, _mm512_set1_pd(1.0), b,
                                     _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
Vec MulTowardZero(Vec a, Vec b) {
  return _mm512_maskz_mul_round_pd(0xff, a, b, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Calls f(0), f(1), ... f(vectors - 1), written out, so that the vectors'
// chains are interleaved in the code.
template <int vectors = kVectors, class F>
[[gnu::always_inline]] inline void ForEachVector(F f) {
  [&]<size_t... v>(std::index_sequence<v...>) __attribute__((always_inline)) {
    (f(static_cast<int>(v)), ...);
  }
  (std::make_index_sequence<vectors>{});
}

struct Pair {
  Vec hi;
  Vec lo;
};

Vec Splat(double value) { return _mm512_set1_pd(value); }
__m512i Splat64(int64_t value) { return _mm512_set1_epi64(value); }
__m512i AbsBits(Vec v) {
  return _mm512_and_si512(_mm512_castpd_si512(v), Splat64(0x7fffffffffffffff));
}

// TwoProduct: hi + lo == a * b exactly, hi = RN(a * b). Exact when a * b is
// zero or 2^-969 <= |a * b| < 2^1023.
Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = _mm512_mul_pd(a, b);
  return {hi, _mm512_fmsub_pd(a, b, hi)};
}

// TwoSum: s + e == a + b exactly, s = RN(a + b): FastTwoSum on the operands
// ordered by magnitude (vrangepd). Exact when a + b does not overflow.
struct TwoSumResult {
  Vec s;
  Vec e;
};
TwoSumResult TwoSum(Vec a, Vec b) {
  const Vec big = _mm512_range_pd(a, b, 0x7);    // larger magnitude, its own sign
  const Vec small = _mm512_range_pd(a, b, 0x6);  // smaller magnitude, its own sign
  // From a and b themselves: the sign of a zero sum is that of a + b.
  const Vec s = _mm512_add_pd(a, b);
  return {s, _mm512_sub_pd(small, _mm512_sub_pd(s, big))};
}

// GridConstant: 1.5 * 2^(e - 11) for 2^e <= |r| < 2^(e + 1), the constant
// whose ulp 2^(e - 63) is the 64-bit grid of that binade; 0 for r == 0.
// Exact when r is zero or |r| >= 2^-1011.
Vec GridConstant(Vec r) {
  const Vec binade = _mm512_and_pd(r, _mm512_castsi512_pd(Splat64(0x7ff0000000000000)));
  return _mm512_mul_pd(binade, Splat(0x1.8p-11));
}

// OnGrid: t + m rounded to double, for m = GridConstant(r). When it lies in
// m's binade, t was rounded there to the nearest multiple of ulp(m), ties to
// even, and subtracting m again is exact (RoundToGrid, and the sums' guard).
Vec OnGrid(Vec t, Vec m) { return AddOnMultiplier(t, m); }

// RoundToGrid: t rounded to the nearest multiple of ulp(m), ties to even,
// for m = GridConstant(r). Exact when |t| <= m / 3.
Vec RoundToGrid(Vec t, Vec m) { return _mm512_sub_pd(OnGrid(t, m), m); }

// RoundedProduct: R64(a * b) as hi + lo, hi = RN(a * b), |lo| <= ulp(hi) / 2.
// Exact under TwoProduct's condition. hi is an even multiple of the 64-bit
// grid, so rounding lo to the grid with ties to even rounds the product so.
Pair RoundedProduct(Vec a, Vec b) {
  const Pair p = TwoProduct(a, b);
  // Rounded toward zero the product stays in the exact product's binade, also
  // where hi was rounded up to a power of two and lo is negative.
  const Vec m = GridConstant(MulTowardZero(a, b));
  return {p.hi, RoundToGrid(p.lo, m)};
}

// NegatedRoundedProduct: RoundedProduct(-a, b), with the negation inside
// the multiply-adds: -(a * b) - 0 is -0 for a zero product, as (-a) * b is.
Pair NegatedRoundedProduct(Vec a, Vec b) {
  const Vec hi = _mm512_fnmsub_pd(a, b, _mm512_setzero_pd());
  const Vec m = GridConstant(MulTowardZero(a, b));
  return {hi, RoundToGrid(_mm512_fnmsub_pd(a, b, hi), m)};
}

// The guard: each check keeps, of the lanes in `inside`, those that pass it,
// with one masked compare. A lane that fails any check of a step redoes that
// step on the x87 unit (StepOnX87).

// Keeps the lanes where v is zero or of a magnitude, as the bits of a
// positive double, in [lowest, beyond).
Mask InRange(Mask inside, Vec v, uint64_t lowest, uint64_t beyond) {
  const __m512i bits = AbsBits(v);
  // Zero wraps round to the largest unsigned value, above the limit.
  const Mask not_tiny =
      _mm512_mask_cmpge_epu64_mask(inside, _mm512_sub_epi64(bits, Splat64(1)), Splat64(lowest - 1));
  return _mm512_mask_cmplt_epu64_mask(not_tiny, bits, Splat64(beyond));
}

// Keeps the lanes where both parts of z are zero or within guard_bounds.h's
// bounds on z, which keep its products exact and nonzero.
Mask ZInRange(Mask inside, Vec z_re, Vec z_im) {
  return InRange(InRange(inside, z_re, kLowestZBits, kBeyondZBits), z_im, kLowestZBits,
                 kBeyondZBits);
}

// Keeps the lanes where both parts of z are zero or of a magnitude of at
// least 2^-200, the fast path's bound on z (guard_bounds.h).
Mask ZNotTiny(Mask inside, Vec z_re, Vec z_im) {
  // Zero wraps round to the largest unsigned value.
  const __m512i below = Splat64(kLowestZBits - 1);
  const Mask re =
      _mm512_mask_cmpge_epu64_mask(inside, _mm512_sub_epi64(AbsBits(z_re), Splat64(1)), below);
  return _mm512_mask_cmpge_epu64_mask(re, _mm512_sub_epi64(AbsBits(z_im), Splat64(1)), below);
}

// The magnitudes of the nonzero terms of a step, as the bits of positive
// doubles (which order as unsigned integers): the largest, and the smallest
// minus one (zero wraps round to the largest unsigned value, so it never is
// the smallest).
struct Span {
  __m512i largest;
  __m512i smallest_less_one;
};

// (The zero-masking forms with every lane set, as for AddTowardZero.)
__m512i MaxBits(__m512i a, __m512i b) { return _mm512_maskz_max_epu64(0xff, a, b); }
__m512i MinBits(__m512i a, __m512i b) { return _mm512_maskz_min_epu64(0xff, a, b); }

Span SpanOf(Vec u, Vec w) {
  const __m512i one = Splat64(1);
  return {MaxBits(AbsBits(u), AbsBits(w)),
          MinBits(_mm512_sub_epi64(AbsBits(u), one), _mm512_sub_epi64(AbsBits(w), one))};
}

Span Widen(Span span, Vec u, Vec w) {
  const Span more = SpanOf(u, w);
  return {MaxBits(span.largest, more.largest),
          MinBits(span.smallest_less_one, more.smallest_less_one)};
}

// Keeps the lanes where every nonzero term lies in [2^-400, 2^500). (With z
// within ZInRange no product of z is a zero that hides a nonzero z from the
// span.)
Mask InBounds(Mask inside, Span span) {
  const Mask not_tiny =
      _mm512_mask_cmpge_epu64_mask(inside, span.smallest_less_one, Splat64(kLowestTermBits - 1));
  return _mm512_mask_cmplt_epu64_mask(not_tiny, span.largest, Splat64(kBeyondTermBits));
}

// Keeps the lanes where the nonzero terms lie within kWidestSpanBits of each
// other (guard_bounds.h).
Mask NarrowSpan(Mask inside, Span span) {
  // Signed: with no nonzero term, -(kWidestSpanBits + 1) <= -1.
  return _mm512_mask_cmple_epi64_mask(
      inside, _mm512_sub_epi64(span.largest, Splat64(kWidestSpanBits + 1)), span.smallest_less_one);
}

// The sums' guard. A sum s + t is rounded to 64 bits by rounding t on the
// grid of its binade (OnGrid, with that binade's constant m); that is exact
// when t + m stays in m's binade, and then s is a multiple of the grid too
// (|s| > |s + t| / 2), so s plus the rounded t is R64(s + t), ties to even
// included. Each sum ORs the bits of on_grid ^ m into `drift`, which
// stays below the exponent field in the lanes where every sum of the step
// stayed in its binade; KeptBinades keeps those. The other lanes are deep
// cancellations, which leave t larger than the sum.
__m512i Drift(__m512i drift, Vec on_grid, Vec m) {
  // drift | (on_grid ^ m)
  return _mm512_ternarylogic_epi64(drift, _mm512_castpd_si512(on_grid), _mm512_castpd_si512(m),
                                   0xf6);
}
Mask KeptBinades(Mask inside, __m512i drift) {
  return _mm512_mask_cmple_epu64_mask(inside, drift, Splat64(0x000fffffffffffff));
}

// The parts of R64(p + q) for 64-bit values p and q (q_lo zero for a double
// q): s + t is p + q exactly, m the grid constant of its binade, and on_grid
// t + m rounded. Exact given that the terms of p and q are within NarrowSpan;
// the rounding of t is checked by the sums' guard (Drift).
struct SumParts {
  Vec s;
  Vec m;
  Vec on_grid;
};
SumParts SplitSum(TwoSumResult high, Vec t, __m512i& drift) {
  const Vec m = GridConstant(AddTowardZero(high.s, t));
  const Vec on_grid = OnGrid(t, m);
  drift = Drift(drift, on_grid, m);
  return {high.s, m, on_grid};
}
SumParts SplitSum(Pair p, Vec q_hi, Vec q_lo, __m512i& drift) {
  const TwoSumResult high = TwoSum(p.hi, q_hi);
  return SplitSum(high, _mm512_add_pd(_mm512_add_pd(high.e, p.lo), q_lo), drift);
}
// The same for a double q: one addition fewer.
SumParts SplitSum(Pair p, Vec q, __m512i& drift) {
  const TwoSumResult high = TwoSum(p.hi, q);
  return SplitSum(high, _mm512_add_pd(high.e, p.lo), drift);
}

// RoundedSum: R64(p + q) as hi + lo, exactly, from SplitSum's parts.
// Not renormalised: hi = RN(p.hi + q.hi) and |lo| < 2^-49 of the largest
// term, which is all the next sum needs. A zero hi has the sign the x87 unit
// gives a zero sum.
Pair RoundedSum(SumParts sum) { return {sum.s, _mm512_sub_pd(sum.on_grid, sum.m)}; }

// StoredSum: R53(R64(p + q)), the sum as a store to double rounds it twice,
// from SplitSum's parts, in one round-to-nearest operation on the exact
// 64-bit value (which includes 64-bit values on a midpoint of doubles). The
// rounded low part enters negated and +0 when zero, so that a zero s keeps
// its sign as the x87 unit keeps it (-0 + +0 would give +0).
Vec StoredSum(SumParts sum) { return _mm512_sub_pd(sum.s, _mm512_sub_pd(sum.m, sum.on_grid)); }

// The lanes of several vectors, each with its point c and its orbit z.
struct Lanes {
  Vec z_re[kVectors];
  Vec z_im[kVectors];
  Vec c_re[kVectors];
  Vec c_im[kVectors];
  Span c_span[kVectors];
  Vec c_im_magnitude[kVectors];    // |c.im|, for the fast path's bound
  Mask c_inside[kVectors];         // c zero or within the terms' bounds, in both parts
  Mask c_parts_nonzero[kVectors];  // neither part of c zero
};

// Sets c of the lanes of vector v, and what the guards need to know of it.
void SetC(Lanes& lanes, int v, Vec c_re, Vec c_im) {
  lanes.c_re[v] = c_re;
  lanes.c_im[v] = c_im;
  lanes.c_span[v] = SpanOf(c_re, c_im);
  lanes.c_im_magnitude[v] = _mm512_abs_pd(c_im);
  lanes.c_inside[v] = InRange(InRange(0xff, c_re, kLowestTermBits, kBeyondTermBits), c_im,
                              kLowestTermBits, kBeyondTermBits);
  lanes.c_parts_nonzero[v] =
      _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(c_re, _mm512_setzero_pd(), _CMP_NEQ_UQ), c_im,
                              _mm512_setzero_pd(), _CMP_NEQ_UQ);
}

// Whether the fast path must hold z to its lower bound in a lane of `valid`:
// where a part of c is zero (guard_bounds.h). A lane outside `valid` holds
// no point, and its result is not used.
template <int vectors>
bool NeedsZBound(const Lanes& lanes, const Mask* valid) {
  Mask zero_part = 0;
  for (int v = 0; v < vectors; ++v) {
    zero_part = static_cast<Mask>(zero_part | (valid[v] & ~lanes.c_parts_nonzero[v]));
  }
  return zero_part != 0;
}

// The guard's last resort, rare: for the lanes in `outside`, sets next to
// the step from z taken on the x87 unit, exactly as IterateOrbit takes it.
[[gnu::noinline]] void StepOnX87(Vec z_re, Vec z_im, Vec c_re, Vec c_im, Mask outside, Vec& next_re,
                                 Vec& next_im) {
  alignas(64) double zr[kWidth], zi[kWidth], cr[kWidth], ci[kWidth], nr[kWidth], ni[kWidth];
  _mm512_store_pd(zr, z_re);
  _mm512_store_pd(zi, z_im);
  _mm512_store_pd(cr, c_re);
  _mm512_store_pd(ci, c_im);
  _mm512_store_pd(nr, next_re);
  _mm512_store_pd(ni, next_im);
  for (int i = 0; i < kWidth; ++i) {
    if ((outside >> i & 1) == 0) continue;
    const Complex z = X87OrbitStep({zr[i], zi[i]}, {cr[i], ci[i]});
    nr[i] = z.re;
    ni[i] = z.im;
  }
  next_re = _mm512_load_pd(nr);
  next_im = _mm512_load_pd(ni);
}

// One squaring step, z := z^2 + c, for every lane of one vector, with
// IterateOrbit's grouping and roundings emulated:
//   re := ((re * re) + c.re) - (im * im),  im := ((im * re) + c.im) + (re * im).
// Lanes outside the guard's range take it on the x87 unit. The fast path's
// fallback: out of line, so that its registers do not crowd the fast path's.
[[gnu::noinline]] void ExactStep(Vec z_re, Vec z_im, Vec c_re, Vec c_im, Span c_span, Vec& next_re,
                                 Vec& next_im) {
  const Pair re_re = RoundedProduct(z_re, z_re);
  // -(im * im): the subtraction becomes an addition, and rounding is symmetric.
  const Pair minus_im_im = NegatedRoundedProduct(z_im, z_im);
  // im * re lies between re * re and im * im: within their span.
  const Span span = Widen(c_span, re_re.hi, minus_im_im.hi);
  const Mask inside = NarrowSpan(InBounds(ZInRange(0xff, z_re, z_im), span), span);
  __m512i drift = _mm512_setzero_si512();
  // im * re and re * im are one product.
  const Pair re_im = RoundedProduct(z_im, z_re);
  const Pair re_c = RoundedSum(SplitSum(re_re, c_re, drift));
  const Pair im_c = RoundedSum(SplitSum(re_im, c_im, drift));
  Vec re = StoredSum(SplitSum(re_c, minus_im_im.hi, minus_im_im.lo, drift));
  Vec im = StoredSum(SplitSum(im_c, re_im.hi, re_im.lo, drift));
  const auto outside = static_cast<Mask>(~KeptBinades(inside, drift));
  if (outside != 0) StepOnX87(z_re, z_im, c_re, c_im, outside, re, im);
  next_re = re;
  next_im = im;
}

// The fast path of one step for every lane of one vector, by the bound of
// guard_bounds.h: sets next to the step's result in the lanes it returns,
// those in which c lies within its bounds (c_inside), z's parts are zero or
// not tiny where bound_z (which only a lane with a zero part of c needs), and
// both ends of each part's bound round to the same double. The exact value of
// each part is t + lo:
//   re: RN(re^2) + c.re by TwoSum into s, then s - RN(im^2) into t;
//   im: 2 RN(im * re) + c.im into t;
// lo the sum of their error terms and the products' (doubled for im * re,
// which enters twice). The bound's sum S adds up the magnitudes it names,
// for im with |RN(im * re)| + |c.im| (c_im_magnitude) in place of |p + c.im|.
// All of it rounds to nearest; zero results carry t's sign (guard_bounds.h):
// for a zero S and lo, W = K S - lo is +0 and t - W is t.
template <bool bound_z>
[[gnu::always_inline]] inline Mask FastStep(Vec z_re, Vec z_im, Vec c_re, Vec c_im,
                                            Vec c_im_magnitude, Mask c_inside, Vec& next_re,
                                            Vec& next_im) {
  const Vec factor = Splat(kFastBoundFactor);
  const Vec two = Splat(2.0);
  const Mask inside = bound_z ? ZNotTiny(c_inside, z_re, z_im) : c_inside;
  // The real part, the subtraction of im^2 as the addition of its negation,
  // -(im * im) - 0: -0 for a zero square, as the x87 unit's subtraction of +0.
  const Pair re_re = TwoProduct(z_re, z_re);
  const Vec minus_im_im = _mm512_fnmsub_pd(z_im, z_im, _mm512_setzero_pd());
  const Vec minus_im_im_lo = _mm512_fnmsub_pd(z_im, z_im, minus_im_im);
  const TwoSumResult re_s = TwoSum(re_re.hi, c_re);
  const TwoSumResult re_t = TwoSum(re_s.s, minus_im_im);
  const Vec re_lo =
      _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(re_t.e, re_s.e), re_re.lo), minus_im_im_lo);
  const Vec re_sum = _mm512_add_pd(_mm512_sub_pd(re_re.hi, minus_im_im),
                                   _mm512_add_pd(_mm512_abs_pd(re_s.s), _mm512_abs_pd(re_t.s)));
  const Vec re_below = _mm512_sub_pd(re_t.s, _mm512_fmsub_pd(factor, re_sum, re_lo));
  const Vec re_above = _mm512_add_pd(re_t.s, _mm512_fmadd_pd(factor, re_sum, re_lo));
  // The imaginary part: 2 RN(im * re) is exact, and its sum with c.im has
  // the sign of the x87 unit's where all terms are zero.
  const Pair im_re = TwoProduct(z_im, z_re);
  const TwoSumResult im_t = TwoSum(_mm512_add_pd(im_re.hi, im_re.hi), c_im);
  const Vec im_lo = _mm512_fmadd_pd(im_re.lo, two, im_t.e);
  // |p + c.im| <= |RN(im * re)| + |c.im|, within 2^-53 of |p|.
  const Vec im_sum = _mm512_fmadd_pd(_mm512_abs_pd(im_re.hi), Splat(3.0),
                                     _mm512_add_pd(c_im_magnitude, _mm512_abs_pd(im_t.s)));
  const Vec im_below = _mm512_sub_pd(im_t.s, _mm512_fmsub_pd(factor, im_sum, im_lo));
  const Vec im_above = _mm512_add_pd(im_t.s, _mm512_fmadd_pd(factor, im_sum, im_lo));
  next_re = re_below;
  next_im = im_below;
  const Mask re_settled = _mm512_mask_cmp_pd_mask(inside, re_below, re_above, _CMP_EQ_OQ);
  return _mm512_mask_cmp_pd_mask(re_settled, im_below, im_above, _CMP_EQ_OQ);
}

// One squaring step for every lane of every vector: the fast path for each,
// then the exact step for each vector with a lane the fast path left. (That
// branch, mispredicted, costs more than the exact step itself: it waits for
// the end of the fast path's chain and throws away the work behind it. One
// branch for all vectors, and lanes that stall and take their exact steps
// every few steps, measured slower, as did lanes held back a step with
// their vector's next step the exact one; the x87 unit for the lanes left,
// no faster.)
// `fast`, where given, receives each vector's settled lanes (for tests, as
// does kExactOnly, which takes the exact step for every vector).
template <int vectors, bool bound_z>
[[gnu::always_inline]] inline void Step(Lanes& lanes, StepPath path = StepPath::kFastWithFallback,
                                        Mask* fast = nullptr) {
  Vec next_re[vectors], next_im[vectors];
  Mask settled[vectors];
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    settled[v] =
        FastStep<bound_z>(lanes.z_re[v], lanes.z_im[v], lanes.c_re[v], lanes.c_im[v],
                          lanes.c_im_magnitude[v], lanes.c_inside[v], next_re[v], next_im[v]);
    if (path == StepPath::kExactOnly) settled[v] = 0;
    if (fast != nullptr) fast[v] = settled[v];
  });
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    if (settled[v] != 0xff) {
      ExactStep(lanes.z_re[v], lanes.z_im[v], lanes.c_re[v], lanes.c_im[v], lanes.c_span[v],
                next_re[v], next_im[v]);
    }
    lanes.z_re[v] = next_re[v];
    lanes.z_im[v] = next_im[v];
  });
}

// Of the lanes in `close`, those whose |z|^2 rounded as EscapeCount rounds it
// exceeds the bail-out, decided on the x87 unit.
[[gnu::noinline]] Mask EscapedOnX87(Vec z_re, Vec z_im, Mask close) {
  alignas(64) double re[kWidth], im[kWidth];
  _mm512_store_pd(re, z_re);
  _mm512_store_pd(im, z_im);
  Mask escaped = 0;
  for (int i = 0; i < kWidth; ++i) {
    if ((close >> i & 1) != 0 && X87SquaredModulus({re[i], im[i]}) > kBailout) {
      escaped = static_cast<Mask>(escaped | 1u << i);
    }
  }
  return escaped;
}

// |z|^2 in double precision is within a few ulps of |z|^2 rounded as
// EscapeCount rounds it: outside this band around the bail-out, the two
// compare with it alike.
constexpr double kBand = 0x1p-40;

// The lanes, of `lanes`, whose |z|^2 exceeds the bail-out as EscapeCount
// decides it; only lanes within kBand of it ask the x87 unit.
Mask Escaped(Vec z_re, Vec z_im, Mask lanes) {
  const Vec m = _mm512_fmadd_pd(z_re, z_re, _mm512_mul_pd(z_im, z_im));
  const Mask escaped = _mm512_mask_cmp_pd_mask(lanes, m, Splat(kBailout + kBand), _CMP_GT_OQ);
  const Mask close = _mm512_mask_cmp_pd_mask(static_cast<Mask>(lanes & ~escaped), m,
                                             Splat(kBailout - kBand), _CMP_GE_OQ);
  return close == 0 ? escaped : static_cast<Mask>(escaped | EscapedOnX87(z_re, z_im, close));
}

// The lanes of vector v that hold one of `group` points.
Mask LanesUsed(size_t group, int v) {
  const size_t before = kWidth * static_cast<size_t>(v);
  return group <= before ? 0
                         : static_cast<Mask>((1u << std::min<size_t>(kWidth, group - before)) - 1);
}

// The points of a column still to be counted, in the order in which they
// take their next pass.
struct Queue {
  static constexpr size_t kMaxPoints = 1024;  // one column of the raster at most
  alignas(64) double re[kMaxPoints];
  alignas(64) double im[kMaxPoints];
  alignas(64) int64_t index[kMaxPoints];
  size_t size = 0;
};
static_assert(Queue::kMaxPoints % kWidth == 0, "Whole vectors of a queue are read and written.");

// Pass n, n steps from z = 0, for the points first, first + 1, ... of the
// queue, `group` of them, in `vectors` vectors: a point whose pass ends its
// count has it in `counts`, the others move up to the queue's first `kept`
// places (which lie at or before `first`), for the next pass.
template <int vectors>
[[gnu::noinline]] void TakePass(Queue& queue, size_t first, size_t group, int16_t n, size_t& kept,
                                std::span<int16_t> counts) {
  Lanes lanes;
  Mask valid[vectors];
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    valid[v] = LanesUsed(group, v);
    const size_t at = first + kWidth * static_cast<size_t>(v);
    // Lanes with no point take c = 0, whose orbit stays 0.
    SetC(lanes, v, _mm512_maskz_loadu_pd(valid[v], queue.re + at),
         _mm512_maskz_loadu_pd(valid[v], queue.im + at));
    lanes.z_re[v] = lanes.z_im[v] = _mm512_setzero_pd();
  });
  if (NeedsZBound<vectors>(lanes, valid)) {
    for (int16_t k = 0; k < n; ++k) Step<vectors, true>(lanes);
  } else {
    for (int16_t k = 0; k < n; ++k) Step<vectors, false>(lanes);
  }
  for (int v = 0; v < vectors; ++v) {
    const Mask finished =
        n >= kIterationCap ? valid[v] : Escaped(lanes.z_re[v], lanes.z_im[v], valid[v]);
    const size_t at = first + kWidth * static_cast<size_t>(v);
    const __m512i index = _mm512_maskz_loadu_epi64(valid[v], queue.index + at);
    if (finished != 0) {
      alignas(64) int64_t ended[kWidth];
      // Compressed in registers, then stored: a compressing store is slow on
      // some processors (microcoded on AMD's Zen 4).
      _mm512_store_si512(ended, _mm512_maskz_compress_epi64(finished, index));
      for (int i = 0; i < __builtin_popcount(finished); ++i) {
        counts[static_cast<size_t>(ended[i])] = n;
      }
    }
    // The rest move up, whole vectors at a time: kept + kWidth <= at + kWidth,
    // within the places this call has read.
    const auto going_on = static_cast<Mask>(valid[v] & ~finished);
    _mm512_storeu_pd(queue.re + kept, _mm512_maskz_compress_pd(going_on, lanes.c_re[v]));
    _mm512_storeu_pd(queue.im + kept, _mm512_maskz_compress_pd(going_on, lanes.c_im[v]));
    _mm512_storeu_si512(queue.index + kept, _mm512_maskz_compress_epi64(going_on, index));
    kept += static_cast<size_t>(__builtin_popcount(going_on));
  }
}

// TakePass for each number of vectors, from one up.
using PassTaker = void (*)(Queue&, size_t, size_t, int16_t, size_t&, std::span<int16_t>);
constexpr PassTaker kTakePass[] = {TakePass<1>, TakePass<2>, TakePass<3>,
                                   TakePass<4>, TakePass<5>, TakePass<6>};
static_assert(std::size(kTakePass) == kVectors);

}  // namespace

// Pass after pass, every point still going on takes the pass, kLanes points
// at a time; only the last group of a pass may fill fewer vectors. (Lanes
// that each end their own passes and take the next point at once keep the
// vectors full, but the bookkeeping of every step, which lane's pass ends and
// whether it may have escaped, measured 15% slower at zoom 10.)
void EscapeCountsAvx512(std::span<const Complex> points, std::span<int16_t> counts) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  if (points.size() > Queue::kMaxPoints) {
    // Longer runs than a column: a queue's worth at a time.
    EscapeCountsAvx512(points.first(Queue::kMaxPoints), counts);
    EscapeCountsAvx512(points.subspan(Queue::kMaxPoints), counts.subspan(Queue::kMaxPoints));
    return;
  }
  Queue queue;
  for (const Complex& c : points) {
    queue.re[queue.size] = c.re;
    queue.im[queue.size] = c.im;
    queue.index[queue.size] = static_cast<int64_t>(queue.size);
    ++queue.size;
  }
  // Pass 0 ends no point: z_0 = 0 is within the bail-out, and the cap is
  // above 0.
  static_assert(kIterationCap > 0);
  for (int16_t n = 1; queue.size > 0; ++n) {
    size_t kept = 0;
    for (size_t first = 0; first < queue.size; first += kLanes) {
      const size_t group = std::min<size_t>(kLanes, queue.size - first);
      kTakePass[(group + kWidth - 1) / kWidth - 1](queue, first, group, n, kept, counts);
    }
    queue.size = kept;
  }
}

void IterateOrbitsAvx512(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  for (size_t first = 0; first < points.size(); first += kLanes) {
    const size_t group = std::min<size_t>(kLanes, points.size() - first);
    alignas(64) double re[kLanes] = {}, im[kLanes] = {};
    for (size_t i = 0; i < group; ++i) {
      re[i] = points[first + i].re;
      im[i] = points[first + i].im;
    }
    Lanes lanes;
    Mask valid[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      lanes.z_re[v] = lanes.z_im[v] = _mm512_setzero_pd();
      SetC(lanes, v, _mm512_load_pd(re + kWidth * v), _mm512_load_pd(im + kWidth * v));
      valid[v] = LanesUsed(group, v);
    }
    if (NeedsZBound<kVectors>(lanes, valid)) {
      for (int k = 1; k <= n; ++k) Step<kVectors, true>(lanes);
    } else {
      for (int k = 1; k <= n; ++k) Step<kVectors, false>(lanes);
    }
    for (int v = 0; v < kVectors; ++v) {
      _mm512_store_pd(re + kWidth * v, lanes.z_re[v]);
      _mm512_store_pd(im + kWidth * v, lanes.z_im[v]);
    }
    for (size_t i = 0; i < group; ++i) orbits[first + i] = {re[i], im[i]};
  }
}

void OrbitStepsAvx512(std::span<const Complex> z, std::span<const Complex> c,
                      std::span<Complex> next, StepPath path, std::span<bool> fast) {
  assert(c.size() >= z.size() && next.size() >= z.size() && fast.size() >= z.size() &&
         "OrbitStepsAvx512 needs a c, a place and a flag for every z.");
  for (size_t first = 0; first < z.size(); first += kLanes) {
    alignas(64) double zr[kLanes] = {}, zi[kLanes] = {}, cr[kLanes] = {}, ci[kLanes] = {};
    const size_t group = std::min<size_t>(kLanes, z.size() - first);
    for (size_t i = 0; i < group; ++i) {
      zr[i] = z[first + i].re;
      zi[i] = z[first + i].im;
      cr[i] = c[first + i].re;
      ci[i] = c[first + i].im;
    }
    Lanes lanes;
    Mask valid[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      lanes.z_re[v] = _mm512_load_pd(zr + kWidth * v);
      lanes.z_im[v] = _mm512_load_pd(zi + kWidth * v);
      SetC(lanes, v, _mm512_load_pd(cr + kWidth * v), _mm512_load_pd(ci + kWidth * v));
      valid[v] = LanesUsed(group, v);
    }
    Mask settled[kVectors];
    if (NeedsZBound<kVectors>(lanes, valid)) {
      Step<kVectors, true>(lanes, path, settled);
    } else {
      Step<kVectors, false>(lanes, path, settled);
    }
    for (int v = 0; v < kVectors; ++v) {
      _mm512_store_pd(zr + kWidth * v, lanes.z_re[v]);
      _mm512_store_pd(zi + kWidth * v, lanes.z_im[v]);
    }
    for (size_t i = 0; i < group; ++i) {
      next[first + i] = {zr[i], zi[i]};
      fast[first + i] = (settled[i / kWidth] >> (i % kWidth) & 1) != 0;
    }
  }
}

void FastStepKernelAvx512(const double* in, double* out) {
  Vec next_re, next_im;
  const Mask settled = FastStep<false>(
      _mm512_loadu_pd(in), _mm512_loadu_pd(in + kWidth), _mm512_loadu_pd(in + 2 * kWidth),
      _mm512_loadu_pd(in + 3 * kWidth), _mm512_loadu_pd(in + 4 * kWidth), 0xff, next_re, next_im);
  _mm512_mask_storeu_pd(out, settled, next_re);
  _mm512_mask_storeu_pd(out + kWidth, settled, next_im);
}

void RoundedProductsAvx512(std::span<const double> a, std::span<const double> b,
                           std::span<ExtendedPair> out, std::span<bool> outside) {
  for (size_t first = 0; first < a.size(); first += kWidth) {
    const auto lanes = static_cast<Mask>((1u << std::min<size_t>(kWidth, a.size() - first)) - 1);
    const Vec x = _mm512_maskz_loadu_pd(lanes, a.data() + first);
    const Vec y = _mm512_maskz_loadu_pd(lanes, b.data() + first);
    const Pair p = RoundedProduct(x, y);
    const Mask inside = InRange(InRange(0xff, x, kLowestTermBits, kBeyondTermBits), y,
                                kLowestTermBits, kBeyondTermBits);
    alignas(64) double hi[kWidth], lo[kWidth];
    _mm512_store_pd(hi, p.hi);
    _mm512_store_pd(lo, p.lo);
    for (size_t i = 0; i < kWidth && first + i < a.size(); ++i) {
      out[first + i] = {hi[i], lo[i]};
      outside[first + i] = (inside >> i & 1) == 0;
    }
  }
}

void RoundedSumsAvx512(std::span<const ExtendedPair> p, std::span<const ExtendedPair> q,
                       std::span<ExtendedPair> out, std::span<double> stored,
                       std::span<bool> outside) {
  for (size_t first = 0; first < p.size(); first += kWidth) {
    alignas(64) double p_hi[kWidth] = {}, p_lo[kWidth] = {}, q_hi[kWidth] = {}, q_lo[kWidth] = {};
    for (size_t i = 0; i < kWidth && first + i < p.size(); ++i) {
      p_hi[i] = p[first + i].hi;
      p_lo[i] = p[first + i].lo;
      q_hi[i] = q[first + i].hi;
      q_lo[i] = q[first + i].lo;
    }
    const Vec qh = _mm512_load_pd(q_hi);
    const Vec ph = _mm512_load_pd(p_hi);
    const Span span = SpanOf(ph, qh);
    __m512i drift = _mm512_setzero_si512();
    const SumParts parts = SplitSum({ph, _mm512_load_pd(p_lo)}, qh, _mm512_load_pd(q_lo), drift);
    const Mask inside = KeptBinades(NarrowSpan(InBounds(0xff, span), span), drift);
    const Pair sum = RoundedSum(parts);
    _mm512_store_pd(p_hi, sum.hi);
    _mm512_store_pd(p_lo, sum.lo);
    _mm512_store_pd(q_hi, StoredSum(parts));
    for (size_t i = 0; i < kWidth && first + i < p.size(); ++i) {
      out[first + i] = {p_hi[i], p_lo[i]};
      stored[first + i] = q_hi[i];
      outside[first + i] = (inside >> i & 1) == 0;
    }
  }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
