// The bounds within which the vector evaluators' emulation of the rounding
// rule is exact. Each evaluator's guard checks a step's terms against them
// and redoes a step that falls outside in the rule itself. Each bound is
// defined as a double and checked against its bits beside it.
#pragma once

#include <cstdint>

// The bits of a positive double, which order as unsigned integers do: for
// lane sets that compare magnitudes as integers.
inline constexpr uint64_t BitsOf(double value) { return __builtin_bit_cast(uint64_t, value); }

// The nonzero terms of a step (z's squares and products, and c) within
// [2^-400, 2^500).
inline constexpr double kLowestTerm = 0x1p-400;
inline constexpr double kBeyondTerm = 0x1p500;
static_assert(BitsOf(kLowestTerm) == 0x26f0000000000000 &&
              BitsOf(kBeyondTerm) == 0x5f30000000000000);

// The largest nonzero term at most 2^33 times the smallest, so that their
// exponents differ by at most 33. Every term a step forms from them
// (products, sums, and their low parts) then lies on one grid 2^(e - 64), e
// the smallest term's exponent, and the low parts of each sum add up to less
// than 2^(e - 64 + 53): exactly, in one double.
inline constexpr double kWidestSpan = 0x1p33;
static_assert(BitsOf(kWidestSpan) - BitsOf(1.0) == uint64_t{33} << 52);

// The bounds on z itself: z's parts zero or of a magnitude within
// [2^-200, 2^250) keep every product of a step exact (2^-400 and up) and
// below 2^500, and none of them a zero that hides a nonzero z.
inline constexpr double kLowestZ = 0x1p-200;
inline constexpr double kBeyondZ = 0x1p250;
static_assert(BitsOf(kLowestZ) == 0x3370000000000000 && BitsOf(kBeyondZ) == 0x4f90000000000000);
static_assert(kLowestZ * kLowestZ == kLowestTerm && kBeyondZ * kBeyondZ == kBeyondTerm);

// The fast path's bound. A step whose c lies within the terms' bounds is
// taken without emulating the x87 unit's roundings if z's parts are zero or
// of a magnitude of at least 2^-200 (kLowestZ), or if neither part of c
// is zero (then z needs no lower bound; and z needs no upper bound at all,
// see the end): the exact value E of
// each part of z^2 + c, as though no intermediate result were rounded, is
// formed as t + lo, and |V - E| is bounded by B, V being the x87 unit's
// value of that part before the store rounds it to double. Rounding to
// nearest is monotonic, so where t - W and t + U, with W >= B - lo and
// U >= B + lo, round to the same double, RN(V), what the store makes of V,
// is that double.
//
// Each of the x87 unit's roundings to 64 bits is within u = 2^-64 of its
// result's magnitude (no result leaves its exponent range here). With
// Q = re^2, R = im^2 and P = re * im exact and q, r, p their roundings:
//   re: V = R64(R64(q + c.re) - r) = ((q + c.re)(1 + d2) - r)(1 + d4),
//       q = Q(1 + d1), r = R(1 + d3), |di| <= u, so
//       |V - E| <= u (Q + R + |q + c.re| + |V| / (1 + d4)).
//   im: V = R64(R64(p + c.im) + p), p = P(1 + d1), so
//       |V - E| <= u (2|P| + |p + c.im| + |V| / (1 + d3))
//              <= u (3|P| + |c.im| + |V| / (1 + d3)) (1 + u).
// The fast path knows these magnitudes only through doubles rounded to
// nearest, each within a few times 2^-53 of the magnitude it stands for (Q
// as RN(Q), |q + c.re| as |RN(RN(Q) + c.re)|, |V| as |t|, which is RN(E)),
// so it adds them up in double into S and takes B = 2^-64 (1 + 2^-30) S.
// The factor 1 + 2^-30 covers, each far below 2^-30 of B: the relative
// differences of a few times 2^-52 between S and the true sum; the
// rounding of lo (several times 2^-106 S: lo sums the error terms, each
// within 2^-53 of a term); and the roundings of W and U, computed as
// RN(K S -+ lo) (2^-53 of |lo| + B, with |lo| <= 2^-51 S). None of the
// doubles underflows while the nonzero terms are at least 2^-400 (products
// of z's parts at least 2^-200, and c): then B >= 2^-464 for any nonzero
// term, and the two ends, 2B apart, cannot both round to a zero, so every
// zero result is one where all terms are zero and t, computed with the x87
// unit's order of operations (or one that gives the same signs of zero), has
// its sign; there S and lo are zeros, W = RN(0 - lo) is +0 and t - W is t.
// Where neither part of c is zero, z may be as tiny as it likes. Each part's
// S is then at least its part of c, less 2^-52 of it (for re, |s| >= (|c.re|
// - RN(Q)) (1 - 2^-53)), so at least about 2^-400, and B >= 2^-465. A tiny z
// only adds absolute errors: a product below 2^-969 has its error term
// rounded to double (off by at most 2^-1075), and lo, S and the ends may each
// round a subnormal too, a few times 2^-1075 in all, far below 2^-30 B. The
// x87 unit's exponent range holds such products and their sums as it holds
// all others, each rounding within 2^-64 of its result. And with B that
// large no zero result settles: E = 0 leaves ends -B and +B, which round
// apart.
// Large z needs no bound. The x87 unit's exponent range holds every value of
// a step from doubles, so the bound holds as long as no double of the fast
// path overflows; then the ends are RN(t - W) and RN(t + U), which round
// past the largest double to infinity exactly as the store does. A product,
// sum or S that overflows is infinite, and a TwoSum (or TwoDiff) with an
// infinite result or operand has the error term inf - inf, NaN: lo and both
// ends are then NaN, or S is infinite and the ends are -inf and +inf. Either
// way they never compare equal, and the step is refused.
// Where the vector unit has no fused multiply-add (WebAssembly's), the same
// bound holds with the products and sums formed otherwise. TwoProduct by
// Veltkamp's split and Dekker's product is exact under the same conditions
// while |a|, |b| < 2^996; beyond, the split's product by 2^27 + 1 overflows
// and leaves inf - inf, NaN, in lo, so the step is refused as above. For a
// tiny z its four partial products may each round a subnormal, a few times
// 2^-1075 in all, again far below 2^-30 B. K S -+ lo and 3 |p| + x rounded
// twice (the product, then the sum) add at most 2^-53 of K S, that is of
// B, to W and U, and 2^-53 of S to S: within the factor's margin too.
inline constexpr double kFastBoundFactor = 0x1.00000004p-64;  // 2^-64 (1 + 2^-30)
