// What a lane set supplies to the step, the passes and the test seams
// (vector_step.h, vector_passes.h, vector_probes.h), and the compiler's check
// that it does, with these types. Included by lane_unit_end.h inside the
// unit's unnamed namespace and target region, after its lane set.
//
// A new vector unit, in three places:
//   1. fractal/evaluators/<name>_evaluator.cpp, as the others: its
//      intrinsics' header and lane_unit_begin.h; #define TESMIROV_TARGET
//      (the target attribute, where the unit is not part of the baseline)
//      and target_begin.h; in an unnamed namespace, every piece below; then
//      lane_unit_end.h and target_end.h; last, at the baseline, its
//      Available() and its entry k<Name>Evaluator, of EscapeCountsOfLanes,
//      IterateOrbitsOnLanes and &kLaneProbes.
//   2. fractal/CMakeLists.txt: its switch TESMIROV_<NAME>_EVALUATOR, and its
//      source, for the processors that have the unit.
//   3. fractal/evaluators/evaluator_list.def: its entry under its switch, at
//      its place in the order of precedence.
// The dispatch, the measured choice, the benchmarks and the tests of every
// evaluator of the build then take it up from the list; a piece missing or
// of another type below stops the build here.
//
// The lane set supplies, all rounding to nearest:
//   Vec, Mask, struct Pair { Vec hi, lo; }: kWidth doubles, a set of lanes,
//     a value as hi + lo.
//   kWidth: the lanes of a vector; kVectors: the vectors a pass keeps in
//     flight (vector_passes.h), as many as the registers hold.
//   Splat(x), Zero(), Load(p), Store(p, v): unaligned loads and stores.
//   Add, Sub, Mul, Abs, and Max, Min of non-NaN magnitudes.
//   AddOnMultiplier(a, b): a + b, the same bits, on the multiply-add units
//     where those are not the adders.
//   MulAdd(a, b, c), MulSub(a, b, c): a * b + c and a * b - c, rounded once
//     where the unit has a fused multiply-add, else twice (the bound allows
//     both, guard_bounds.h).
//   TwoProduct(a, b): hi + lo == a * b exactly, hi = RN(a * b), where
//     a * b is zero or 2^-969 <= |a * b| < 2^1023 and |a|, |b| < 2^996.
//   NegatedTwoProduct(a, b): the same for -(a * b), hi -0 for a zero product.
//   TwoSum(a, b): hi + lo == a + b exactly, hi = RN(a + b) with the sign of
//     zero of a + b, where a + b does not overflow (knuth_two_sum.h, where
//     the unit has no faster one).
//   GridOfProduct(a, b, p), GridOfSum(s, t): 1.5 * 2^(e - 11) for the
//     binade [2^e, 2^(e + 1)) of a * b (p its TwoProduct, of either sign) or
//     of s + t, exactly, and 0 for zero: the constant whose ulp 2^(e - 63) is
//     the 64-bit grid of that binade. Exact where the value is zero or at
//     least 2^-1011. (grid_of_pair.h, where the unit's constant comes
//     from the pair alone.)
//   Drift(drift, on_grid, m): drift | (on_grid ^ m), bit by bit.
//   LanesOf(bits) (lane i where bit i is set), LaneBits(mask) (its
//     inverse), AllLanes(), And, Or, AndNot(a, b) (a and not b),
//     AllOf(mask), AnyOf(mask), and Select(mask, yes, no).
//   Equal, NotEqual, Greater, NotLess, NotGreater (within, a, b): the lanes
//     of `within` where the comparison holds; only NotEqual holds for NaN.
//   ZeroOrWithin(within, v, lowest, beyond): the lanes of `within` where v
//     is zero or lowest <= |v| < beyond; ZeroOrNotBelow(within, v, lowest)
//     the same without an upper bound. Never for NaN.
//   KeptBinades(within, drift): the lanes of `within` whose drift has its
//     sign and exponent fields clear.
//   WithLane(v, lane, x): v with lane `lane` set to x; OrOfLaneBits(v): the
//     bits of its lanes ORed together; NonzeroBits(v): the lanes with a bit
//     set.
//   StoreKept(keep, v, to): the lanes of `keep`, in order, to to[0] on; it
//     may write up to to[kWidth - 1].
// No #pragma once: one lane set a unit, inside its namespace.

static_assert(std::is_same_v<decltype(kWidth), const int> && kWidth > 0 && kWidth <= 32,
              "kWidth is an int constant, and LaneBits holds one bit a lane.");
static_assert(std::is_same_v<decltype(kVectors), const int> && kVectors > 0,
              "kVectors is a positive int constant.");

// Each check casts the piece to the type it must have: a cast between
// pointers of two types does not compile, so a piece of another type (or
// one missing) stops the build here, naming it. (Not std::is_same: GCC drops
// the vector types' attributes in template arguments, with a warning.)
#define TESMIROV_LANE_MEMBER(member, type)                            \
  static_assert(sizeof(static_cast<type Pair::*>(&Pair::member)) > 0, \
                "A Pair's " #member " is a " #type ".")
// As each piece would be declared: result, name, (parameters).
#define TESMIROV_LANE_PIECE(result, piece, parameters)                 \
  static_assert(sizeof(static_cast<result(*) parameters>(&piece)) > 0, \
                "The lane set's " #piece " is " #result " " #piece #parameters ".")
TESMIROV_LANE_MEMBER(hi, Vec);
TESMIROV_LANE_MEMBER(lo, Vec);
TESMIROV_LANE_PIECE(Vec, Splat, (double));
TESMIROV_LANE_PIECE(Vec, Zero, ());
TESMIROV_LANE_PIECE(Vec, Load, (const double*));
TESMIROV_LANE_PIECE(void, Store, (double*, Vec));
TESMIROV_LANE_PIECE(Vec, Add, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, Sub, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, Mul, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, Abs, (Vec));
TESMIROV_LANE_PIECE(Vec, Max, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, Min, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, AddOnMultiplier, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, MulAdd, (Vec, Vec, Vec));
TESMIROV_LANE_PIECE(Vec, MulSub, (Vec, Vec, Vec));
TESMIROV_LANE_PIECE(Pair, TwoProduct, (Vec, Vec));
TESMIROV_LANE_PIECE(Pair, NegatedTwoProduct, (Vec, Vec));
TESMIROV_LANE_PIECE(Pair, TwoSum, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, GridOfProduct, (Vec, Vec, Pair));
TESMIROV_LANE_PIECE(Vec, GridOfSum, (Vec, Vec));
TESMIROV_LANE_PIECE(Vec, Drift, (Vec, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, LanesOf, (unsigned));
TESMIROV_LANE_PIECE(unsigned, LaneBits, (Mask));
TESMIROV_LANE_PIECE(Mask, AllLanes, ());
TESMIROV_LANE_PIECE(Mask, And, (Mask, Mask));
TESMIROV_LANE_PIECE(Mask, Or, (Mask, Mask));
TESMIROV_LANE_PIECE(Mask, AndNot, (Mask, Mask));
TESMIROV_LANE_PIECE(bool, AllOf, (Mask));
TESMIROV_LANE_PIECE(bool, AnyOf, (Mask));
TESMIROV_LANE_PIECE(Vec, Select, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, Equal, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, NotEqual, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, Greater, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, NotLess, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, NotGreater, (Mask, Vec, Vec));
TESMIROV_LANE_PIECE(Mask, ZeroOrWithin, (Mask, Vec, double, double));
TESMIROV_LANE_PIECE(Mask, ZeroOrNotBelow, (Mask, Vec, double));
TESMIROV_LANE_PIECE(Mask, KeptBinades, (Mask, Vec));
TESMIROV_LANE_PIECE(Vec, WithLane, (Vec, int, double));
TESMIROV_LANE_PIECE(uint64_t, OrOfLaneBits, (Vec));
TESMIROV_LANE_PIECE(Mask, NonzeroBits, (Vec));
TESMIROV_LANE_PIECE(void, StoreKept, (Mask, Vec, double*));
#undef TESMIROV_LANE_PIECE
#undef TESMIROV_LANE_MEMBER
