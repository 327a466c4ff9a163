// The escape-time evaluator in plain C++ for any CPU with a fused
// multiply-add: the rounding rule emulated exactly, several points side by
// side in arrays that the compiler turns into vector code (NEON on 64-bit
// ARM, AVX2 on x86).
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

// The guard's bounds on z, as the bits of positive doubles: a z within
// [2^-200, 2^250) or zero keeps its products exact and nonzero. Those on the
// terms are guard_bounds.h's.
constexpr uint64_t kLowestZ = Bits(0x1p-200);
constexpr uint64_t kBeyondZ = Bits(0x1p250);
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

// The points of several lanes, each with its point c, its orbit z, the pass
// it runs and the steps left in it.
struct Lanes {
  double z_re[kLanes] = {};
  double z_im[kLanes] = {};
  double c_re[kLanes] = {};
  double c_im[kLanes] = {};
  int32_t pass[kLanes] = {};
  int32_t left[kLanes] = {};
  int64_t index[kLanes] = {};  // where the lane's result goes; -1 for an idle lane
};

// A lane with no point: its pass never ends, and with c = 0, z stays 0.
constexpr int32_t kIdleSteps = INT32_MAX;

// `steps` squaring steps for every lane at once.
void Step(Lanes& lanes, int32_t steps) {
  for (int32_t k = 0; k < steps; ++k) {
    double next_re[kLanes];
    double next_im[kLanes];
    // 0 or all ones, as wide as the lanes' doubles, which vectorises best.
    uint64_t inexact[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      inexact[i] = StepLane(lanes.z_re[i], lanes.z_im[i], lanes.c_re[i], lanes.c_im[i], next_re[i],
                            next_im[i])
                       ? 0
                       : ~uint64_t{0};
    }
    uint64_t any_inexact = 0;
    for (int i = 0; i < kLanes; ++i) any_inexact |= inexact[i];
    if (any_inexact != 0) {
      for (int i = 0; i < kLanes; ++i) {
        if (inexact[i] == 0) continue;
        const Complex z =
            SoftOrbitStep({lanes.z_re[i], lanes.z_im[i]}, {lanes.c_re[i], lanes.c_im[i]});
        next_re[i] = z.re;
        next_im[i] = z.im;
      }
    }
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

void OrbitStepsFma(std::span<const Complex> z, std::span<const Complex> c,
                   std::span<Complex> next) {
  assert(c.size() >= z.size() && next.size() >= z.size() &&
         "OrbitStepsFma needs a c and a place for every z.");
  for (size_t first = 0; first < z.size(); first += kLanes) {
    Lanes lanes;
    for (int i = 0; i < kLanes; ++i) {
      const size_t index = first + static_cast<size_t>(i);
      if (index >= z.size()) break;
      lanes.z_re[i] = z[index].re;
      lanes.z_im[i] = z[index].im;
      lanes.c_re[i] = c[index].re;
      lanes.c_im[i] = c[index].im;
    }
    Step(lanes, 1);
    for (int i = 0; i < kLanes && first + static_cast<size_t>(i) < z.size(); ++i) {
      next[first + static_cast<size_t>(i)] = {lanes.z_re[i], lanes.z_im[i]};
    }
  }
}

#if TESMIROV_X86_EVALUATORS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
