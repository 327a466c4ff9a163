// The escape-time evaluator in plain C++ for any CPU with a fused
// multiply-add: the x87 unit's results exactly, several points side by side
// in arrays that the compiler turns into vector code (NEON on 64-bit ARM,
// AVX2 on x86).
//
// Each step is first taken on the fast path (FastLane): the exact value of
// z^2 + c and a bound on how far the x87 unit's roundings can move it, which
// settles the stored result wherever both ends of the bound round to the same
// double (guard_bounds.h). A lane the fast path cannot settle takes that step
// again with the rounding rule emulated (StepLane):
//
// A value with a 64-bit significand is held as a pair of doubles hi + lo.
// Products come exact out of std::fma, sums out of TwoSum; each result is then
// rounded to the 64-bit grid of its binade by adding and subtracting a
// constant whose ulp is that grid, and a store to double is one more
// round-to-nearest addition of the two halves. All of it is exact only while
// the operands stay within a range, and the rounding of a sum only while it
// stays in its binade: the guard (StepLane's `exact`) checks both, and a lane
// that fails it takes that one step in the integer rule. Built without
// contraction or reassociation: either would break the error terms and the
// rounding constants.
//
// Each lane runs its own pass; a lane whose pass ends starts the next one, or
// takes the next point, at once, so the lanes stay busy until the points run
// out.
#include "fractal/evaluators/fma_lockstep.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "fractal/evaluators/guard_bounds.h"
#include "fractal/evaluators/step_path.h"
#include "fractal/rule/soft_step.h"

#if TESMIROV_X86_EVALUATORS
// Runs on every CPU: at the baseline.
bool FmaAvailable() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// Every function defined from here on is given the target attribute of AVX2
// and FMA; the unit itself is compiled for the baseline. So the inline and
// template functions of the headers above are compiled for the baseline too,
// and the copy of one that the linker keeps for every caller runs on any CPU.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
#else
// Every 64-bit ARM CPU has fused multiply-adds and NEON, the baseline.
bool FmaAvailable() { return true; }
#endif

namespace {

// Enough independent chains to cover one step's latency with a few vectors.
constexpr int kLanes = 16;

constexpr uint64_t kMagnitude = 0x7fffffffffffffff;
constexpr uint64_t kExponentField = 0x7ff0000000000000;
constexpr uint64_t kFraction = 0x000fffffffffffff;

[[gnu::always_inline]] inline constexpr uint64_t Bits(double value) {
  return std::bit_cast<uint64_t>(value);
}
[[gnu::always_inline]] inline uint64_t MagnitudeBits(double value) {
  return Bits(value) & kMagnitude;
}

struct Pair {
  double hi;
  double lo;
};

// TwoProduct: hi + lo == a * b exactly, hi = RN(a * b). Exact when a * b is
// zero or 2^-969 <= |a * b| < 2^1023.
[[gnu::always_inline]] inline Pair TwoProduct(double a, double b) {
  const double hi = a * b;
  return {hi, std::fma(a, b, -hi)};
}

// TwoSum: s + e == a + b exactly, s = RN(a + b), for operands in any order.
// Exact when a + b does not overflow.
[[gnu::always_inline]] inline Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double b_part = s - a;
  const double a_part = s - b_part;
  return {s, (a - a_part) + (b - b_part)};
}

// The bits of |hi + lo| rounded toward zero to double, for hi = RN(hi + lo):
// the double below |hi| where lo takes away from it.
[[gnu::always_inline]] inline uint64_t TowardZeroBits(double hi, double lo) {
  const uint64_t takes_away = static_cast<uint64_t>(lo != 0.0) & (Bits(hi) ^ Bits(lo)) >> 63;
  return MagnitudeBits(hi) - takes_away;
}

// GridConstant: 1.5 * 2^(e - 11) for the binade [2^e, 2^(e + 1)) of a value
// whose magnitude rounded toward zero has the given bits: the constant whose
// ulp 2^(e - 63) is the 64-bit grid of that binade; 0 for zero. Rounded
// toward zero the value stays in its exact binade, also where RN rounded it
// up to a power of two. Exact when the value is zero or at least 2^-1011.
[[gnu::always_inline]] inline double GridConstant(uint64_t toward_zero_bits) {
  return std::bit_cast<double>(toward_zero_bits & kExponentField) * 0x1.8p-11;
}

// RoundedProduct: R64(a * b) as hi + lo, hi = RN(a * b). Exact under
// TwoProduct's condition. hi is an even multiple of the 64-bit grid, so
// rounding lo to the grid with ties to even rounds the product so.
[[gnu::always_inline]] inline Pair RoundedProduct(double a, double b) {
  const Pair p = TwoProduct(a, b);
  const double m = GridConstant(TowardZeroBits(p.hi, p.lo));
  return {p.hi, (p.lo + m) - m};
}

// The parts of R64(p + q) for 64-bit values p and q (q_lo zero for a double
// q): s + t is p + q exactly, m the grid constant of its binade, on_grid
// t + m rounded. The rounding of t is right when on_grid stays in m's binade;
// then s is a multiple of the grid too (|s| > |s + t| / 2), so s plus the
// rounded t is R64(p + q), ties to even included. `drift` collects
// on_grid ^ m, which keeps below the exponent field where every sum of a step
// stayed in its binade. t is exact given the guard's span of the terms.
struct SumParts {
  double s;
  double m;
  double on_grid;
};
[[gnu::always_inline]] inline SumParts SplitSum(Pair p, double q_hi, double q_lo, uint64_t& drift) {
  const Pair high = TwoSum(p.hi, q_hi);
  const double t = (high.lo + p.lo) + q_lo;
  const Pair whole = TwoSum(high.hi, t);
  const double m = GridConstant(TowardZeroBits(whole.hi, whole.lo));
  const double on_grid = t + m;
  drift |= Bits(on_grid) ^ Bits(m);
  return {high.hi, m, on_grid};
}

// R64(p + q) as hi + lo, exactly: not renormalised, which the next sum does
// not need. A zero hi has the sign that the x87 unit gives a zero sum.
[[gnu::always_inline]] inline Pair RoundedSum(SumParts sum) { return {sum.s, sum.on_grid - sum.m}; }

// R53(R64(p + q)), as a store rounds the sum, in one round-to-nearest
// operation on the exact 64-bit value. The rounded low part enters negated,
// +0 when zero, so that a zero s keeps its sign (-0 + +0 would give +0).
[[gnu::always_inline]] inline double StoredSum(SumParts sum) {
  return sum.s - (sum.m - sum.on_grid);
}

// The guard's bounds, guard_bounds.h's, as the bits of positive doubles.
constexpr uint64_t kLowestZ = kLowestZBits;
constexpr uint64_t kBeyondZ = kBeyondZBits;
static_assert(kLowestZ == Bits(0x1p-200) && kBeyondZ == Bits(0x1p250));
static_assert(kLowestTermBits == Bits(0x1p-400) && kBeyondTermBits == Bits(0x1p500));

// Zero, or a magnitude within [lowest, beyond). Zero wraps round to the
// largest unsigned value, above every limit.
[[gnu::always_inline]] inline bool Within(uint64_t magnitude, uint64_t lowest, uint64_t beyond) {
  return (magnitude - 1 >= lowest - 1) & (magnitude < beyond);
}

// By value, unlike std::max and std::min, whose references to temporaries
// keep the lanes' loop from becoming vector code.
[[gnu::always_inline]] inline uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }
[[gnu::always_inline]] inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

// One squaring step of one lane, z := z^2 + c, with IterateOrbit's grouping
// and roundings:
//   re := ((re * re) + c.re) - (im * im),  im := ((im * re) + c.im) + (re * im).
// Returns whether the step is proven exact; the caller redoes it otherwise.
// Branch-free, so that a loop over the lanes becomes vector code.
[[gnu::always_inline]] inline bool StepLane(double z_re, double z_im, double c_re, double c_im,
                                            double& next_re, double& next_im) {
  const Pair re_re = RoundedProduct(z_re, z_re);
  const Pair im_im = RoundedProduct(z_im, z_im);
  const Pair im_re = RoundedProduct(z_im, z_re);  // im * re and re * im are one product
  // The nonzero terms' magnitudes: the largest, and the smallest less one.
  const uint64_t re_re_bits = MagnitudeBits(re_re.hi);
  const uint64_t im_im_bits = MagnitudeBits(im_im.hi);
  const uint64_t c_re_bits = MagnitudeBits(c_re);
  const uint64_t c_im_bits = MagnitudeBits(c_im);
  const uint64_t largest = Max(Max(re_re_bits, im_im_bits), Max(c_re_bits, c_im_bits));
  const uint64_t smallest_less_one =
      Min(Min(re_re_bits - 1, im_im_bits - 1), Min(c_re_bits - 1, c_im_bits - 1));
  // Non-short-circuit &: no branches in the lanes' loop.
  const bool exact = Within(MagnitudeBits(z_re), kLowestZ, kBeyondZ) &
                     Within(MagnitudeBits(z_im), kLowestZ, kBeyondZ) & (largest < kBeyondTermBits) &
                     (smallest_less_one >= kLowestTermBits - 1) &
                     // With no nonzero term, -(kWidestSpanBits + 1) <= -1.
                     (static_cast<int64_t>(largest - kWidestSpanBits - 1) <=
                      static_cast<int64_t>(smallest_less_one));
  uint64_t drift = 0;
  const Pair re_c = RoundedSum(SplitSum(re_re, c_re, 0.0, drift));
  const Pair im_c = RoundedSum(SplitSum(im_re, c_im, 0.0, drift));
  // Rounding is symmetric: the subtraction of im * im is the sum of its negation.
  next_re = StoredSum(SplitSum(re_c, -im_im.hi, -im_im.lo, drift));
  next_im = StoredSum(SplitSum(im_c, im_re.hi, im_re.lo, drift));
  return exact & ((drift & ~kFraction) == 0);
}

// |value|, by its bits, as vector code does it.
[[gnu::always_inline]] inline double Abs(double value) {
  return std::bit_cast<double>(MagnitudeBits(value));
}

// TwoDiff: d + e == a - b exactly, d = RN(a - b), for operands in any order;
// TwoSum of a and -b without the negation, and the x87 unit's sign of a zero
// difference. Exact when a - b does not overflow.
[[gnu::always_inline]] inline Pair TwoDiff(double a, double b) {
  const double d = a - b;
  const double b_part = a - d;
  const double a_part = d + b_part;
  return {d, (a - a_part) - (b - b_part)};
}

// Zero, or a magnitude of at least 2^-200: the fast path's bound on z
// (guard_bounds.h). Zero wraps round to the largest unsigned value.
[[gnu::always_inline]] inline bool NotTiny(double value) {
  return MagnitudeBits(value) - 1 >= kLowestZ - 1;
}

// The fast path of one step of one lane, by the bound of guard_bounds.h.
// Returns whether it settles the step, z and c (c_inside) lying within the
// bounds and both ends of each part's bound rounding to the same double;
// next is then the step's result. The exact value of each part is t + lo:
//   re: RN(re^2) + c.re by TwoSum into s, then s - RN(im^2) by TwoDiff into t;
//   im: 2 RN(im * re) + c.im into t;
// lo the sum of their error terms and the products' (doubled for im * re,
// which enters twice). The bound's sum adds up the magnitudes it names, for
// im with |RN(im * re)| + |c.im| (c_im_magnitude) in place of |p + c.im|.
// All of it rounds to nearest; zero results carry t's sign (guard_bounds.h):
// for a zero sum and lo, W = K sum - lo is +0 and t - W is t. Branch-free,
// so that a loop over the lanes becomes vector code.
[[gnu::always_inline]] inline bool FastLane(double z_re, double z_im, double c_re, double c_im,
                                            double c_im_magnitude, uint64_t c_inside,
                                            double& next_re, double& next_im) {
  const bool inside = (c_inside != 0) & NotTiny(z_re) & NotTiny(z_im);
  const Pair re_re = TwoProduct(z_re, z_re);
  const Pair im_im = TwoProduct(z_im, z_im);
  const Pair re_s = TwoSum(re_re.hi, c_re);
  const Pair re_t = TwoDiff(re_s.hi, im_im.hi);
  const double re_lo = ((re_t.lo + re_s.lo) + re_re.lo) - im_im.lo;
  const double re_sum = (re_re.hi + im_im.hi) + (Abs(re_s.hi) + Abs(re_t.hi));
  next_re = re_t.hi - std::fma(kFastBoundFactor, re_sum, -re_lo);
  const double re_above = re_t.hi + std::fma(kFastBoundFactor, re_sum, re_lo);
  // The imaginary part: 2 RN(im * re) is exact, and its sum with c.im has
  // the sign of the x87 unit's where all terms are zero.
  const Pair im_re = TwoProduct(z_im, z_re);
  const Pair im_t = TwoSum(2.0 * im_re.hi, c_im);
  const double im_lo = std::fma(im_re.lo, 2.0, im_t.lo);
  // |p + c.im| <= |RN(im * re)| + |c.im|, within 2^-53 of |p|.
  const double im_sum = std::fma(Abs(im_re.hi), 3.0, c_im_magnitude + Abs(im_t.hi));
  next_im = im_t.hi - std::fma(kFastBoundFactor, im_sum, -im_lo);
  const double im_above = im_t.hi + std::fma(kFastBoundFactor, im_sum, im_lo);
  // Non-short-circuit &: no branches in the lanes' loop. The ends compared
  // as integers (GCC leaves a loop unvectorised that mixes the masks of
  // floating-point and integer comparisons): two finite doubles are equal,
  // -0 and +0 included, where their difference is a zero of either sign;
  // two infinite or NaN ends never are.
  return inside & (MagnitudeBits(next_re - re_above) == 0) &
         (MagnitudeBits(next_im - im_above) == 0);
}

// Whether c is zero or within the terms' bounds in both parts, as the fast
// path needs it.
uint64_t CInside(double c_re, double c_im) {
  return Within(MagnitudeBits(c_re), kLowestTermBits, kBeyondTermBits) &
         Within(MagnitudeBits(c_im), kLowestTermBits, kBeyondTermBits);
}

// The points of several lanes, each with its point c, its orbit z, the pass
// it runs and the steps left in it.
struct Lanes {
  double z_re[kLanes] = {};
  double z_im[kLanes] = {};
  double c_re[kLanes] = {};
  double c_im[kLanes] = {};
  double c_im_magnitude[kLanes] = {};  // |c.im|, for the fast path's bound
  uint64_t c_inside[kLanes] = {};      // 1 or 0: as wide as the doubles, which vectorises best
  int32_t pass[kLanes] = {};
  int32_t left[kLanes] = {};
  int64_t index[kLanes] = {};  // where the lane's result goes; -1 for an idle lane
};

// A lane with no point: its pass never ends, and with c = 0, z stays 0.
constexpr int32_t kIdleSteps = INT32_MAX;

// One squaring step of the lanes in `redo` (1 each where the fast path
// left the step, or for every lane), with the rule emulated, and in the
// integer rule where the emulation's guard refuses.
[[gnu::noinline]] void StepExactly(const Lanes& lanes, const uint64_t (&redo)[kLanes],
                                   double (&next_re)[kLanes], double (&next_im)[kLanes]) {
  for (int i = 0; i < kLanes; ++i) {
    if (redo[i] == 0) continue;
    if (StepLane(lanes.z_re[i], lanes.z_im[i], lanes.c_re[i], lanes.c_im[i], next_re[i],
                 next_im[i])) {
      continue;
    }
    const Complex z = SoftOrbitStep({lanes.z_re[i], lanes.z_im[i]}, {lanes.c_re[i], lanes.c_im[i]});
    next_re[i] = z.re;
    next_im[i] = z.im;
  }
}

// `steps` squaring steps for every lane at once, on `path`. Returns, when
// `fast` is given, whether the fast path settled each lane's last step.
void Step(Lanes& lanes, int32_t steps, StepPath path = StepPath::kFastWithFallback,
          bool* fast = nullptr) {
  for (int32_t k = 0; k < steps; ++k) {
    double next_re[kLanes];
    double next_im[kLanes];
    // 0 or 1, as wide as the lanes' doubles, which vectorises best.
    uint64_t unsettled[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      unsettled[i] = FastLane(lanes.z_re[i], lanes.z_im[i], lanes.c_re[i], lanes.c_im[i],
                              lanes.c_im_magnitude[i], lanes.c_inside[i], next_re[i], next_im[i])
                         ? 0
                         : 1;
    }
    if (path == StepPath::kExactOnly) std::fill(unsettled, unsettled + kLanes, 1);
    if (fast != nullptr) {
      for (int i = 0; i < kLanes; ++i) fast[i] = unsettled[i] == 0;
    }
    uint64_t any_unsettled = 0;
    for (int i = 0; i < kLanes; ++i) any_unsettled |= unsettled[i];
    if (any_unsettled != 0) StepExactly(lanes, unsettled, next_re, next_im);
    for (int i = 0; i < kLanes; ++i) {
      lanes.z_re[i] = next_re[i];
      lanes.z_im[i] = next_im[i];
    }
  }
  for (int i = 0; i < kLanes; ++i) lanes.left[i] -= lanes.index[i] < 0 ? 0 : steps;
}

// |z|^2 in double precision is within a few ulps of |z|^2 rounded as
// EscapeCount rounds it: outside this band around the bail-out, the two
// compare with it alike. Inside it the integer rule decides.
constexpr double kBand = 0x1p-40;

bool Escaped(double z_re, double z_im) {
  const double m = std::fma(z_re, z_re, z_im * z_im);
  if (m > kBailout + kBand) return true;
  if (!(m >= kBailout - kBand)) return false;  // NaN too: it compares false with the bail-out
  return SoftSquaredModulus({z_re, z_im}) > kBailout;
}

// Puts point `index` into lane i from pass 1 (pass 0 never stops: z_0 = 0),
// or leaves the lane idle when index is -1.
void Start(Lanes& lanes, int i, std::span<const Complex> points, int64_t index) {
  const bool idle = index < 0;
  lanes.c_re[i] = idle ? 0.0 : points[static_cast<size_t>(index)].re;
  lanes.c_im[i] = idle ? 0.0 : points[static_cast<size_t>(index)].im;
  lanes.c_im_magnitude[i] = Abs(lanes.c_im[i]);
  lanes.c_inside[i] = CInside(lanes.c_re[i], lanes.c_im[i]);
  lanes.z_re[i] = lanes.z_im[i] = 0.0;
  lanes.pass[i] = 1;
  lanes.left[i] = idle ? kIdleSteps : 1;
  lanes.index[i] = index;
}

}  // namespace

void EscapeCountsFma(std::span<const Complex> points, std::span<int16_t> counts) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  const auto size = static_cast<int64_t>(points.size());
  int64_t next = 0;
  Lanes lanes;
  for (int i = 0; i < kLanes; ++i) Start(lanes, i, points, next < size ? next++ : -1);
  int busy = static_cast<int>(std::min<int64_t>(size, kLanes));
  while (busy > 0) {
    Step(lanes, *std::min_element(lanes.left, lanes.left + kLanes));
    for (int i = 0; i < kLanes; ++i) {
      if (lanes.index[i] < 0 || lanes.left[i] > 0) continue;
      const int32_t n = lanes.pass[i];
      if (n >= kIterationCap || Escaped(lanes.z_re[i], lanes.z_im[i])) {
        counts[static_cast<size_t>(lanes.index[i])] = static_cast<int16_t>(n);
        if (next >= size) --busy;
        Start(lanes, i, points, next < size ? next++ : -1);
      } else {
        lanes.pass[i] = lanes.left[i] = n + 1;
        lanes.z_re[i] = lanes.z_im[i] = 0.0;
      }
    }
  }
}

void IterateOrbitsFma(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  for (size_t first = 0; first < points.size(); first += kLanes) {
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) {
      const size_t index = first + static_cast<size_t>(i);
      Start(lanes, i, points, index < points.size() ? static_cast<int64_t>(index) : -1);
    }
    Step(lanes, std::max<int16_t>(n, 0));
    for (int i = 0; i < kLanes && first + static_cast<size_t>(i) < points.size(); ++i) {
      orbits[first + static_cast<size_t>(i)] = {lanes.z_re[i], lanes.z_im[i]};
    }
  }
}

void OrbitStepsFma(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next,
                   StepPath path, std::span<bool> fast) {
  assert(c.size() >= z.size() && next.size() >= z.size() && fast.size() >= z.size() &&
         "OrbitStepsFma needs a c, a place and a flag for every z.");
  for (size_t first = 0; first < z.size(); first += kLanes) {
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) {
      const size_t index = first + static_cast<size_t>(i);
      if (index >= z.size()) break;
      lanes.z_re[i] = z[index].re;
      lanes.z_im[i] = z[index].im;
      lanes.c_re[i] = c[index].re;
      lanes.c_im[i] = c[index].im;
      lanes.c_im_magnitude[i] = Abs(c[index].im);
      lanes.c_inside[i] = CInside(c[index].re, c[index].im);
    }
    bool settled[kLanes];
    Step(lanes, 1, path, settled);
    for (int i = 0; i < kLanes && first + static_cast<size_t>(i) < z.size(); ++i) {
      next[first + static_cast<size_t>(i)] = {lanes.z_re[i], lanes.z_im[i]};
      fast[first + static_cast<size_t>(i)] = settled[i];
    }
  }
}

void FastStepKernelFma(const double* __restrict in, double* __restrict out,
                       uint64_t* __restrict unsettled) {
  for (int i = 0; i < kVectorLanes; ++i) {
    unsettled[i] =
        FastLane(in[i], in[kVectorLanes + i], in[2 * kVectorLanes + i], in[3 * kVectorLanes + i],
                 in[4 * kVectorLanes + i], 1, out[i], out[kVectorLanes + i])
            ? 0
            : 1;
  }
}

#if TESMIROV_X86_EVALUATORS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
