// The squaring step z := z^2 + c over the lanes of a vector unit, with the
// x87 unit's results exactly: the fast path, the exact step it falls back
// on, and the bail-out test. Written once for every vector evaluator; each
// includes it (through lane_unit_end.h) inside its own unnamed namespace, in
// its target region (target_begin.h), after its lane set.
//
// The fast path (FastStep) forms the exact value of each part of z^2 + c, as
// though nothing were rounded, and a bound on how far the x87 unit's
// roundings can carry the result from it (guard_bounds.h); where both ends of
// the bound round to the same double, that double is the result. A vector
// with a lane the fast path cannot settle takes the step again with the
// rounding rule emulated (ExactStep): a value with a 64-bit significand is
// held as a pair of doubles hi + lo, products come exact out of TwoProduct,
// sums out of TwoSum, each result is rounded to the 64-bit grid of its binade
// by adding and subtracting a constant whose ulp is that grid, and a store to
// double is one more round-to-nearest addition of the two halves. All of it
// is exact only while the operands stay within a range and each sum within
// its binade; a lane outside takes that one step in the rule itself
// (OrbitStep). Built without contraction or reassociation: either would
// break the error terms, the rounding constants and the fast path's bound.
//
// The lane set it needs, and the check that a unit supplies it: lane_set.h.

// The lanes below `count`.
[[gnu::always_inline]] inline Mask FirstLanes(int count) { return LanesOf((1u << count) - 1); }

// c of one vector's lanes, and what the guards need to know of it.
struct CVector {
  Vec re;
  Vec im;
  Vec im_magnitude;    // |c.im|, in the fast path's bound
  Mask inside;         // both parts zero or within the terms' bounds
  Mask parts_nonzero;  // neither part zero
};

// |v|, or infinity where v is zero: so that zero is never the smallest term.
[[gnu::always_inline]] inline Vec NonzeroOrInfinite(Vec magnitude) {
  return Select(Equal(AllLanes(), magnitude, Zero()), Splat(__builtin_inf()), magnitude);
}

[[gnu::always_inline]] inline CVector MakeCVector(Vec re, Vec im) {
  CVector c;
  c.re = re;
  c.im = im;
  c.im_magnitude = Abs(im);
  c.inside = ZeroOrWithin(ZeroOrWithin(AllLanes(), re, kLowestTerm, kBeyondTerm), im, kLowestTerm,
                          kBeyondTerm);
  c.parts_nonzero = NotEqual(NotEqual(AllLanes(), re, Zero()), im, Zero());
  return c;
}

// The larger magnitude of c's two parts, and the smaller nonzero one
// (infinity where both are zero): only the exact step's guard needs them, so
// they are not part of the c every pass makes.
[[gnu::always_inline]] inline Vec LargestPart(const CVector& c) {
  return Max(Abs(c.re), c.im_magnitude);
}
[[gnu::always_inline]] inline Vec SmallestPart(const CVector& c) {
  return Min(NonzeroOrInfinite(Abs(c.re)), NonzeroOrInfinite(c.im_magnitude));
}

// The fast path.

// The fast path of one step for every lane of one vector, by the bound of
// guard_bounds.h. Returns the lanes it settles, in which next is the step's
// result: those in which c lies within its bounds, z's parts are zero or not
// tiny where a part of c is zero (only there does the bound need it, and
// only where `bound_z` is there such a lane), and both ends of each part's
// bound round to the same double. The exact value of
// each part is t + lo:
//   re: RN(re^2) + c.re by TwoSum into s, then s + RN(-(im^2)) into t;
//   im: 2 RN(im * re) + c.im into t;
// lo the sum of their error terms and the products' (doubled for im * re,
// which enters twice). The bound's sum S adds up the magnitudes it names,
// for im with |RN(im * re)| + |c.im| in place of |p + c.im|. Zero results
// carry t's sign: for a zero S and lo, W = K S - lo is +0 and t - W is t.
// Branch-free: a vector's steps interleave with the others'.
template <bool bound_z>
[[gnu::always_inline]] inline Mask FastStep(const CVector& c, Vec z_re, Vec z_im, Vec& next_re,
                                            Vec& next_im) {
  const Vec factor = Splat(kFastBoundFactor);
  // Lane by lane: whether a lane settles depends on its own z and c alone.
  const Mask inside =
      bound_z ? And(c.inside,
                    Or(c.parts_nonzero,
                       ZeroOrNotBelow(ZeroOrNotBelow(AllLanes(), z_re, kLowestZ), z_im, kLowestZ)))
              : c.inside;
  // The real part. -(im * im) is -0 for a zero square, as the x87 unit's
  // subtraction of +0 makes it.
  const Pair re_re = TwoProduct(z_re, z_re);
  const Pair minus_im_im = NegatedTwoProduct(z_im, z_im);
  const Pair re_s = TwoSum(re_re.hi, c.re);
  const Pair re_t = TwoSum(re_s.hi, minus_im_im.hi);
  const Vec re_lo = Add(Add(Add(re_t.lo, re_s.lo), re_re.lo), minus_im_im.lo);
  const Vec re_sum =
      AddOnMultiplier(Sub(re_re.hi, minus_im_im.hi), AddOnMultiplier(Abs(re_s.hi), Abs(re_t.hi)));
  const Vec re_below = Sub(re_t.hi, MulSub(factor, re_sum, re_lo));
  const Vec re_above = Add(re_t.hi, MulAdd(factor, re_sum, re_lo));
  // The imaginary part: 2 RN(im * re) is exact, and its sum with c.im has
  // the sign of the x87 unit's where all terms are zero.
  const Pair im_re = TwoProduct(z_im, z_re);
  const Pair im_t = TwoSum(Mul(im_re.hi, Splat(2.0)), c.im);
  const Vec im_lo = MulAdd(im_re.lo, Splat(2.0), im_t.lo);
  // |p + c.im| <= |RN(im * re)| + |c.im|, within 2^-53 of |p|.
  const Vec im_sum =
      MulAdd(Abs(im_re.hi), Splat(3.0), AddOnMultiplier(c.im_magnitude, Abs(im_t.hi)));
  const Vec im_below = Sub(im_t.hi, MulSub(factor, im_sum, im_lo));
  const Vec im_above = Add(im_t.hi, MulAdd(factor, im_sum, im_lo));
  next_re = re_below;
  next_im = im_below;
  return Equal(Equal(inside, re_below, re_above), im_below, im_above);
}

// The bail-out test.

// |z|^2 in double precision is within a few ulps of |z|^2 rounded as
// EscapeCount rounds it: outside this band around the bail-out, the two
// compare with it alike.
constexpr double kBand = 0x1p-40;

Mask EscapedInRule(Vec z_re, Vec z_im, Mask close);

// The lanes, of `lanes`, whose |z|^2 exceeds the bail-out as EscapeCount
// decides it; only lanes within kBand of it ask the rule. A NaN |z|^2 does
// not exceed it, there as here.
[[gnu::always_inline]] inline Mask Escaped(Vec z_re, Vec z_im, Mask lanes) {
  const Vec m = MulAdd(z_re, z_re, Mul(z_im, z_im));
  const Mask escaped = Greater(lanes, m, Splat(kBailout + kBand));
  const Mask close = NotLess(AndNot(lanes, escaped), m, Splat(kBailout - kBand));
  return AnyOf(close) ? Or(escaped, EscapedInRule(z_re, z_im, close)) : escaped;
}

// Of the lanes in `close`, those whose |z|^2 as EscapeCount rounds it
// exceeds the bail-out, decided in the rule itself.
[[gnu::noinline]] Mask EscapedInRule(Vec z_re, Vec z_im, Mask close) {
  double re[kWidth], im[kWidth];
  Store(re, z_re);
  Store(im, z_im);
  unsigned escaped = 0;
  for (unsigned lanes = LaneBits(close); lanes != 0; lanes &= lanes - 1) {
    const int i = __builtin_ctz(lanes);
    if (SquaredModulus({re[i], im[i]}) > kBailout) escaped |= 1u << i;
  }
  return LanesOf(escaped);
}

// The exact step, and then its pieces: the guard, the emulated roundings,
// and the rule itself for the lanes outside.

// The parts of R64(p + q) for 64-bit values p and q: s + t is p + q
// exactly, m the grid constant of its binade, on_grid t + m rounded. When
// on_grid stays in m's binade, t was rounded there to the nearest multiple of
// the grid, ties to even, and s is a multiple of the grid too
// (|s| > |s + t| / 2), so s plus the rounded t is R64(p + q). Each sum ORs
// on_grid ^ m into `drift`, which keeps its sign and exponent fields clear
// in the lanes where every sum of the step stayed in its binade
// (KeptBinades); the others are deep cancellations, which leave t larger
// than the sum. t is exact given NarrowSpan.
struct SumParts {
  Vec s;
  Vec m;
  Vec on_grid;
};

// The exact step's pieces, below it.
Mask ZInRange(Mask inside, Vec z_re, Vec z_im);
Mask NarrowSpan(Mask inside, const CVector& c, Vec square_re, Vec square_im);
Pair RoundedProduct(Vec a, Vec b);
Pair NegatedRoundedProduct(Vec a, Vec b);
SumParts SplitSum(Pair p, Pair q, Vec& drift);
SumParts SplitSum(Pair p, Vec q, Vec& drift);
Pair RoundedSum(SumParts sum);
Vec StoredSum(SumParts sum);
void StepInRule(Vec z_re, Vec z_im, const CVector& c, Mask outside, Vec& next_re, Vec& next_im);

// One squaring step for every lane of one vector, z := z^2 + c, with
// IterateOrbit's grouping and roundings emulated:
//   re := ((re * re) + c.re) - (im * im),  im := ((im * re) + c.im) + (re * im).
// The fast path's fallback.
[[gnu::always_inline]] inline void ExactStep(Vec z_re, Vec z_im, const CVector& c, Vec& next_re,
                                             Vec& next_im) {
  const Pair re_re = RoundedProduct(z_re, z_re);
  // -(im * im): the subtraction becomes an addition, and rounding is symmetric.
  const Pair minus_im_im = NegatedRoundedProduct(z_im, z_im);
  const Mask inside = NarrowSpan(ZInRange(c.inside, z_re, z_im), c, re_re.hi, minus_im_im.hi);
  Vec drift = Zero();
  // im * re and re * im are one product.
  const Pair re_im = RoundedProduct(z_im, z_re);
  const Pair re_c = RoundedSum(SplitSum(re_re, c.re, drift));
  const Pair im_c = RoundedSum(SplitSum(re_im, c.im, drift));
  next_re = StoredSum(SplitSum(re_c, minus_im_im, drift));
  next_im = StoredSum(SplitSum(im_c, re_im, drift));
  const Mask outside = AndNot(AllLanes(), KeptBinades(inside, drift));
  if (AnyOf(outside)) StepInRule(z_re, z_im, c, outside, next_re, next_im);
}

// The exact step's guard: each check keeps, of the lanes in `inside`, those
// that pass it.

// Both parts of z zero or within guard_bounds.h's bounds on z, which keep
// every product of z exact, nonzero, and within the terms' bounds.
[[gnu::always_inline]] inline Mask ZInRange(Mask inside, Vec z_re, Vec z_im) {
  return ZeroOrWithin(ZeroOrWithin(inside, z_re, kLowestZ, kBeyondZ), z_im, kLowestZ, kBeyondZ);
}

// The nonzero terms of the step (c, and z's squares: im * re lies between
// them) at most kWidestSpan times apart. Given ZInRange and c inside, the
// smallest nonzero term is at least 2^-400, so its product with kWidestSpan
// is exact.
[[gnu::always_inline]] inline Mask NarrowSpan(Mask inside, const CVector& c, Vec square_re,
                                              Vec square_im) {
  const Vec a = Abs(square_re), b = Abs(square_im);
  const Vec largest = Max(LargestPart(c), Max(a, b));
  const Vec smallest = Min(SmallestPart(c), Min(NonzeroOrInfinite(a), NonzeroOrInfinite(b)));
  return NotGreater(inside, largest, Mul(smallest, Splat(kWidestSpan)));
}

// The emulated roundings.

// RoundToGrid: t rounded to the nearest multiple of ulp(m), ties to even,
// for a grid constant m. Exact when |t| <= m / 3.
[[gnu::always_inline]] inline Vec RoundToGrid(Vec t, Vec m) {
  return Sub(AddOnMultiplier(t, m), m);
}

// RoundedProduct: R64(a * b) as hi + lo, hi = RN(a * b), |lo| <= ulp(hi) / 2.
// Exact under TwoProduct's condition: hi is an even multiple of the 64-bit
// grid, so rounding lo to the grid with ties to even rounds the product so.
[[gnu::always_inline]] inline Pair RoundedProduct(Vec a, Vec b) {
  const Pair p = TwoProduct(a, b);
  return {p.hi, RoundToGrid(p.lo, GridOfProduct(a, b, p))};
}

// NegatedRoundedProduct: R64(-(a * b)), -0 for a zero product, as the x87
// unit's subtraction of a zero product makes its sign.
[[gnu::always_inline]] inline Pair NegatedRoundedProduct(Vec a, Vec b) {
  const Pair p = NegatedTwoProduct(a, b);
  return {p.hi, RoundToGrid(p.lo, GridOfProduct(a, b, p))};
}

// high: TwoSum of the high parts, t the rest.
[[gnu::always_inline]] inline SumParts SplitOnGrid(Pair high, Vec t, Vec& drift) {
  const Vec m = GridOfSum(high.hi, t);
  const Vec on_grid = AddOnMultiplier(t, m);
  drift = Drift(drift, on_grid, m);
  return {high.hi, m, on_grid};
}
[[gnu::always_inline]] inline SumParts SplitSum(Pair p, Pair q, Vec& drift) {
  const Pair high = TwoSum(p.hi, q.hi);
  return SplitOnGrid(high, Add(Add(high.lo, p.lo), q.lo), drift);
}
// The same for a double q: one addition fewer.
[[gnu::always_inline]] inline SumParts SplitSum(Pair p, Vec q, Vec& drift) {
  const Pair high = TwoSum(p.hi, q);
  return SplitOnGrid(high, Add(high.lo, p.lo), drift);
}

// RoundedSum: R64(p + q) as hi + lo, exactly, not renormalised: hi =
// RN(p.hi + q.hi) and |lo| < 2^-49 of the largest term, which is all the
// next sum needs. A zero hi has the sign the x87 unit gives a zero sum.
[[gnu::always_inline]] inline Pair RoundedSum(SumParts sum) {
  return {sum.s, Sub(sum.on_grid, sum.m)};
}

// StoredSum: R53(R64(p + q)), as a store to double rounds the sum twice, in
// one round-to-nearest operation on the exact 64-bit value (which includes
// 64-bit values on a midpoint of doubles). The rounded low part enters
// negated, and +0 when zero, so that a zero s keeps its sign as the x87 unit
// keeps it (-0 + +0 would give +0).
[[gnu::always_inline]] inline Vec StoredSum(SumParts sum) {
  return Sub(sum.s, Sub(sum.m, sum.on_grid));
}

// For the lanes in `outside`, sets next to the step from z taken in the rule
// itself, exactly as IterateOrbit takes it. Rare: the guard's last resort.
[[gnu::noinline]] void StepInRule(Vec z_re, Vec z_im, const CVector& c, Mask outside, Vec& next_re,
                                  Vec& next_im) {
  double zr[kWidth], zi[kWidth], cr[kWidth], ci[kWidth];
  Store(zr, z_re);
  Store(zi, z_im);
  Store(cr, c.re);
  Store(ci, c.im);
  for (unsigned lanes = LaneBits(outside); lanes != 0; lanes &= lanes - 1) {
    const int i = __builtin_ctz(lanes);
    const Complex z = OrbitStep({zr[i], zi[i]}, {cr[i], ci[i]});
    next_re = WithLane(next_re, i, z.re);
    next_im = WithLane(next_im, i, z.im);
  }
}
