// The rounding rule's statement for CPUs without an x87 unit, the integer
// one (soft_step.h), and every vector evaluator's fast path and its
// fallback, the exact step, against the x87 unit bit for
// bit where this machine has one, and against digests recorded from it
// everywhere else: generated hard single steps, steps whose exact result
// lies next to a rounding boundary of the double, and 30-step orbits of
// every position of a few frames, infinities and NaNs included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fractal/escape_counts.h"
#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/evaluators/vector_evaluator_test_helper.h"
#include "fractal/frame_raster.h"
#include "fractal/map_position.h"
#include "fractal/precision.h"
#include "fractal/rule/orbit_step.h"
#include "fractal/rule/soft_step.h"
#include "fractal/rule/uint128.h"
#include "platform/graph/graph.h"
#include "tests/support/int128.h"
#include "tests/support/same_bits.h"
#include "tests/support/sha256.h"
#include "tests/support/vector_probes.h"

#if TESMIROV_X87_RULE
#include "fractal/rule/x87_step.h"
#endif

namespace {

struct Step {
  Complex z;
  Complex c;
};

// What one form of the rule makes of a step: z^2 + c, and |z|^2.
struct Result {
  Complex next;
  double modulus;
};

void Append(std::vector<uint8_t>& bytes, double value) {
  const uint64_t bits = Bits(value);
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

// The digests recorded from the x87 unit, by name.
std::map<std::string, std::string> RecordedDigests() {
  std::map<std::string, std::string> digests;
  std::ifstream file(TESMIROV_TEST_DATA "/portable-rule-digests.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, digest;
    in >> name >> digest;
    digests[name] = digest;
  }
  return digests;
}

// The cases' double arithmetic as every CPU with doubles of its own does it,
// each operation rounded once to double. Where doubles are computed on the
// x87 unit (32-bit x86 at its baseline, FLT_EVAL_METHOD 2), each would be
// rounded to 64 bits and then again to 53 on its way to a variable: while an
// object of this lives, the unit rounds to 53 bits at once. (Its exponent
// range stays wider than the double's: the cases' arithmetic stays within
// the normal doubles, where that changes nothing.)
class DoubleArithmetic {
 public:
#if __FLT_EVAL_METHOD__ == 2
  static constexpr uint16_t kX87DoubleNearest = 0x0200;
  DoubleArithmetic() : saved_(X87ControlWord()) {
    SetX87ControlWord(
        static_cast<uint16_t>((saved_ & ~kX87PrecisionAndRounding) | kX87DoubleNearest));
  }
  ~DoubleArithmetic() { SetX87ControlWord(saved_); }

 private:
  uint16_t saved_;
#endif
};

// Doubles from raw random bits, so that the cases are the same on every
// platform (the standard's distributions are not).
class Cases {
 public:
  // +-m * 2^(exponent - bits + 1), m with `bits` significant bits (exponent
  // at least -1074).
  // Below the normal range, fewer bits: every value is exact, so that no
  // library's rounding of ldexp enters.
  double Value(int bits, int exponent) {
    bits = std::min(bits, exponent + 1075);
    const uint64_t m = (random_() >> (64 - bits)) | uint64_t{1} << (bits - 1);
    const double v = std::ldexp(static_cast<double>(m), exponent - bits + 1);
    return (random_() & 1) != 0 ? -v : v;
  }
  // Value with its significant bits and its exponent drawn too, in that
  // order (the order in which function arguments are evaluated is not).
  double Value(int bits_low, int bits_high, int exponent_low, int exponent_high) {
    const int bits = Between(bits_low, bits_high);
    return Value(bits, Between(exponent_low, exponent_high));
  }
  int Between(int low, int high) {
    return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1));
  }
  // A few ulps away.
  static double Nudge(double value, int ulps) {
    return __builtin_bit_cast(double,
                              Bits(value) + static_cast<uint64_t>(static_cast<int64_t>(ulps)));
  }

 private:
  std::mt19937_64 random_{20261215};
};

// Steps chosen where a wrong rule shows: ties at the 64-bit and the 53-bit
// rounding points, deep cancellation, terms far apart in exponent, stores
// near overflow and into subnormals, large z whose squares overflow in
// double precision, |z|^2 within a few ulps of 4, and
// special values (zeros, infinities, NaNs of both signs and several
// payloads) in every combination.
std::vector<Step> HardSteps() {
  [[maybe_unused]] const DoubleArithmetic rounded_once;
  std::vector<Step> steps;
  Cases r;
  // 33-bit operands: 66-bit products and sums, a tie at 64 bits one time in four.
  for (int i = 0; i < 4000; ++i) {
    const int e = r.Between(-4, 1);
    steps.push_back({{r.Value(33, e), r.Value(33, e + r.Between(-2, 0))},
                     {r.Value(30, 40, e - 3, e + 3), r.Value(30, 40, e - 3, e + 3)}});
  }
  // 27-bit operands: 54-bit results, a tie when stored one time in two.
  for (int i = 0; i < 4000; ++i) {
    const int e = r.Between(-4, 1);
    steps.push_back({{r.Value(27, e), r.Value(27, e + r.Between(-1, 0))},
                     {r.Value(20, 53, 2 * e - 2, 2 * e), r.Value(20, 53, 2 * e - 2, 2 * e)}});
  }
  // Deep cancellation: c nearly cancels z^2.
  for (int i = 0; i < 4000; ++i) {
    const Complex z{r.Value(53, r.Between(-8, 1)), r.Value(53, r.Between(-8, 1))};
    const int ulps = r.Between(-3, 3);
    steps.push_back({z,
                     {Cases::Nudge(z.im * z.im - z.re * z.re, ulps),
                      Cases::Nudge(-2 * z.re * z.im, r.Between(-3, 3))}});
  }
  // Terms far apart: a tiny c beside a z near 1, a tiny z beside c.
  for (int i = 0; i < 2000; ++i) {
    const int far = r.Between(40, 140);
    steps.push_back({{r.Value(53, 0), r.Value(53, r.Between(-3, 0))},
                     {r.Value(53, -far), r.Value(53, -far + r.Between(-5, 5))}});
    steps.push_back({{r.Value(53, -far / 2), r.Value(53, -far / 2 + r.Between(-30, 0))},
                     {r.Value(53, r.Between(-2, 1)), r.Value(53, r.Between(-2, 1))}});
  }
  // Stores near overflow, and into subnormals.
  for (int i = 0; i < 2000; ++i) {
    steps.push_back({{r.Value(53, 511), r.Value(53, r.Between(505, 511))},
                     {r.Value(53, r.Between(1015, 1023)), r.Value(53, r.Between(1015, 1023))}});
    const int tiny = r.Between(-560, -510);
    steps.push_back({{r.Value(r.Between(20, 53), tiny), r.Value(r.Between(20, 53), tiny)},
                     {r.Between(0, 1) == 0 ? 0.0 : r.Value(53, r.Between(-1074, -1000)),
                      r.Value(53, r.Between(-1060, -1022))}});
  }
  // Ties hidden below a double's reach: c one bit beyond the 64-bit grid of
  // z's squares, with a sticky bit dozens of places further down, which an
  // inexact sum of the low parts loses.
  for (int i = 0; i < 4000; ++i) {
    const int e = r.Between(-3, 0);
    const Complex z{r.Value(33, e), r.Value(33, e + r.Between(-1, 0))};
    const auto beyond = [&](int binade) {
      const int k = binade - 64 + r.Between(-1, 1);
      const double v = std::ldexp(1.0, k) + std::ldexp(1.0, k - r.Between(20, 52));
      return (r.Between(0, 1) == 0 ? -1 : 1) * v;
    };
    steps.push_back({z, {beyond(2 * e), beyond(2 * e - 1)}});
  }
  // Tiny z beside zero c: products that vanish in double precision but not
  // with the x87 unit's exponent range, and keep their sign into a zero sum.
  for (int i = 0; i < 2000; ++i) {
    const Complex z{r.Value(1, 53, -1074, -190), r.Between(0, 2) == 0
                                                     ? r.Value(53, r.Between(-1074, -190))
                                                     : r.Value(53, r.Between(-200, 0))};
    const double zero = r.Between(0, 1) == 0 ? 0.0 : -0.0;
    steps.push_back({r.Between(0, 1) == 0 ? z : Complex{z.im, z.re},
                     {r.Between(0, 2) == 0 ? r.Value(53, 0) : zero, zero}});
  }
  // Tiny z beside c within the terms' bounds, neither part of c zero, where
  // the fast path bounds z by nothing: products below the terms' bounds,
  // into subnormals and to zero in double precision, against c from 2^-400.
  for (int i = 0; i < 4000; ++i) {
    const Complex z{r.Value(1, 53, -1074, -190), r.Between(0, 2) == 0
                                                     ? r.Value(53, r.Between(-200, 1))
                                                     : r.Value(1, 53, -1074, -190)};
    steps.push_back({r.Between(0, 1) == 0 ? z : Complex{z.im, z.re},
                     {r.Value(1, 53, -400, 1), r.Value(1, 53, -400, 1)}});
  }
  // Products just below a power of two, which round up to it in double
  // precision: their 64-bit grid is that of the binade below.
  for (int i = 0; i < 2000; ++i) {
    const auto a = static_cast<uint64_t>(std::ldexp(std::abs(r.Value(53, 52)), 0));
    const auto b = static_cast<uint64_t>((Uint128{1} << 105) / a);
    const Complex z{std::ldexp(static_cast<double>(a), -52),
                    std::ldexp(static_cast<double>(b), -53)};
    steps.push_back({z,
                     {r.Between(0, 1) == 0 ? 0.0 : r.Value(53, -r.Between(1, 60)),
                      r.Between(0, 1) == 0 ? 0.0 : r.Value(53, -r.Between(1, 60))}});
  }
  // |z|^2 within a few ulps of 4.
  for (int i = 0; i < 4000; ++i) {
    // Only correctly rounded operations: the same cases on every platform.
    const double re = r.Value(53, r.Between(-8, 0));
    // sqrt by Newton's iteration: some C libraries' std::sqrt rounds twice.
    const double square = 4 - re * re;
    double im = 2;
    for (int k = 0; k < 64; ++k) im = 0.5 * (im + square / im);
    steps.push_back({{Cases::Nudge(re, r.Between(-4, 4)), Cases::Nudge(im, r.Between(-4, 4))},
                     {r.Value(53, -2), r.Value(53, -2)}});
  }
  // Large z beside a c within bounds: steps far above the older bound on z
  // (2^250), squares near the largest double and past it, which the x87
  // unit's exponent range still holds, and squares past it that cancel to a
  // finite difference.
  for (int i = 0; i < 2000; ++i) {
    const int e = r.Between(250, 511);
    steps.push_back({{r.Value(53, e), r.Value(53, r.Between(-200, e))},
                     {r.Value(53, r.Between(-400, 499)), r.Value(53, r.Between(-400, 499))}});
    const double big = r.Value(20, 53, 510, 520);
    steps.push_back({{Cases::Nudge(big, r.Between(-3, 3)), big},
                     {r.Value(53, r.Between(-400, 499)), r.Value(53, r.Between(-400, 499))}});
  }
  // Special values in every combination. No signalling NaN: arithmetic never
  // makes one, and what the x87 unit makes of one depends on whether the
  // compiler loads it first (which quiets it) or takes it as a memory operand.
  // The x87 unit's own quiet NaN, by its bits: MIPS' quiet_NaN() has the
  // quiet bit clear (its legacy encoding), which on the x87 unit signals.
  const double kNaN = __builtin_bit_cast(double, uint64_t{0x7ff8000000000000});
  const double kNegativeNaN = __builtin_bit_cast(double, uint64_t{0xfff8000000000000});
  const double kInfinity = std::numeric_limits<double>::infinity();
  const double kSpecials[] = {
      0.0,
      -0.0,
      kInfinity,
      -kInfinity,
      kNaN,
      kNegativeNaN,
      __builtin_bit_cast(double, uint64_t{0x7ff800000000abcd}),
      __builtin_bit_cast(double, uint64_t{0xfff800000000abcd}),
      1.5,
      -2.0,
      0x1.fffffffffffffp1023,
  };
  for (const double a : kSpecials)
    for (const double b : kSpecials)
      for (const double c : kSpecials)
        for (const double d : kSpecials) steps.push_back({{a, b}, {c, d}});
  return steps;
}

// Steps whose exact value, z^2 + c with no rounding on the way, lies next to
// a midpoint between two doubles, or on one: there the x87 unit's roundings
// decide which double the store gives, and a fast path must leave the step
// to its fallback unless its bound settles it. z has 33-bit parts near 1, so
// that every product is a multiple of 2^-64 (of z's magnitude), many of them
// ties at 64 bits, and c, a multiple of 2^-64 too, puts each part of the
// exact value where it is wanted; then the whole step is scaled by a power
// of two. Of each pair of steps, the first has each part within 512 units
// of 2^-64 of a midpoint, at random; the second has each part where the
// x87 unit's roundings carry it farthest across a midpoint, as an exact
// model of those roundings in integers finds it.
std::vector<Step> BoundEdgeSteps() {
  using Wide = Int128;
  [[maybe_unused]] const DoubleArithmetic rounded_once;
  std::vector<Step> steps;
  Cases r;
  // In units of 2^-64: the midpoint of doubles nearest to t, or 0 where t is
  // too small for midpoints on the unit grid.
  const auto nearest_midpoint = [](Wide t) -> Wide {
    const Wide magnitude = t < 0 ? -t : t;
    int e = 0;
    while ((magnitude >> (e + 1)) != 0) ++e;
    if (e < 54) return 0;
    const Wide half_ulp = Wide{1} << (e - 53);
    const Wide m = ((magnitude >> (e - 52)) << (e - 52)) + half_ulp;
    return t < 0 ? -m : m;
  };
  // v rounded to 64 significant bits, to nearest, ties to even.
  const auto r64 = [](Wide v) -> Wide {
    const Wide magnitude = v < 0 ? -v : v;
    int e = 0;
    while ((magnitude >> (e + 1)) != 0) ++e;
    if (e <= 63) return v;
    const int shift = e - 63;
    Wide q = magnitude >> shift;
    const Wide rest = magnitude - (q << shift), half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) q = q + 1;
    return v < 0 ? -(q << shift) : q << shift;
  };
  // How far the x87 unit's roundings carry a part across the midpoint m: the
  // distance from its exact value to its 64-bit value, where m lies between
  // them or the 64-bit value on it; -1 elsewhere.
  const auto across = [](Wide exact, Wide x87, Wide m) -> Wide {
    const Wide low = exact < x87 ? exact : x87, high = exact < x87 ? x87 : exact;
    if (x87 != m && !(low < m && m < high)) return -1;
    return high - low;
  };
  const auto value = [](Wide units, int scale) {
    return std::ldexp(static_cast<double>(static_cast<int64_t>(units)), -64 - scale);
  };
  const auto exact_in_double = [](Wide units) {
    return units < (Wide{1} << 53) && -units < (Wide{1} << 53);
  };
  while (steps.size() < 20000) {
    const auto part = [&] {
      const auto m = static_cast<int64_t>((uint64_t{1} << 32) + (r.Between(0, 1 << 30) << 1 | 1));
      return r.Between(0, 1) == 0 ? m : -m;
    };
    const int64_t x = part(), y = part();  // z = (x, y) 2^-32
    const Wide re_re = Wide{x} * x, im_im = Wide{y} * y, im_re = Wide{x} * y;
    const Wide re = re_re - im_im, im = 2 * im_re;
    // Each part's midpoint: near its terms' value moved by up to 2^50 units.
    const Wide re_mid = nearest_midpoint(re + r.Between(-(1 << 25), 1 << 25) * (Wide{1} << 25));
    const Wide im_mid = nearest_midpoint(im + r.Between(-(1 << 25), 1 << 25) * (Wide{1} << 25));
    if (re_mid == 0 || im_mid == 0) continue;
    // Up to 512 units off, most of them few: the fast paths' bounds span
    // several units here.
    const auto off = [&] {
      const int sign = r.Between(0, 1) == 0 ? -1 : 1;  // drawn first
      return Wide{sign} * r.Between(0, 1 << r.Between(0, 9));
    };
    Wide c_re[2] = {re_mid + off() - re, 0}, c_im[2] = {im_mid + off() - im, 0};
    // The offsets from the midpoint that the roundings carry farthest across it.
    Wide widest_re = -1, widest_im = -1;
    for (int offset = -40; offset <= 40; ++offset) {
      const Wide cr = re_mid + offset - re, ci = im_mid + offset - im;
      const Wide x87_re = r64(r64(r64(re_re) + cr) - r64(im_im));
      const Wide x87_im = r64(r64(r64(im_re) + ci) + r64(im_re));
      if (const Wide w = across(re_mid + offset, x87_re, re_mid); w > widest_re) {
        widest_re = w;
        c_re[1] = cr;
      }
      if (const Wide w = across(im_mid + offset, x87_im, im_mid); w > widest_im) {
        widest_im = w;
        c_im[1] = ci;
      }
    }
    if (widest_re < 0 || widest_im < 0) continue;
    const int scale = r.Between(-2, 3);
    for (int k = 0; k < 2; ++k) {
      if (!exact_in_double(c_re[k]) || !exact_in_double(c_im[k])) continue;
      steps.push_back({{std::ldexp(static_cast<double>(x), -32 - scale),
                        std::ldexp(static_cast<double>(y), -32 - scale)},
                       {value(c_re[k], 2 * scale), value(c_im[k], 2 * scale)}});
    }
  }
  return steps;
}

// The positions of a few frames in sampling mode 2, where orbits reach
// infinity and NaN (zoom 1 and 2) and where they stay near the set's boundary.
constexpr int16_t kOrbitZooms[] = {1, 2, 7, 16};

std::vector<Complex> FramePoints(int16_t zoom, Complex (*map)(int16_t, int16_t, int16_t)) {
  std::vector<Complex> points;
  for (int16_t x = 0; x <= kLastColumn; ++x)
    for (int16_t y = 0; y <= kLastRow; ++y)
      if (PositionUsed(x, y, 2)) points.push_back(map(x, y, zoom));
  return points;
}

// z_1 .. z_30 of every point and |z_n|^2 of each, n by n, as bytes.
using OrbitSteps = std::function<void(std::span<const Complex> z, std::span<const Complex> c,
                                      std::span<Complex> next)>;

std::vector<uint8_t> OrbitBytes(const std::vector<Complex>& points, const OrbitSteps& steps,
                                double (*modulus)(Complex)) {
  std::vector<uint8_t> bytes;
  std::vector<Complex> z(points.size(), Complex{0.0, 0.0});
  for (int n = 1; n <= kIterationCap; ++n) {
    steps(z, points, z);
    for (const Complex& zn : z) {
      Append(bytes, zn.re);
      Append(bytes, zn.im);
      Append(bytes, modulus(zn));
    }
  }
  return bytes;
}

// IterateOrbit(c, 30) and |z_30|^2 as this build computes them, for every
// point, against the last step of an orbit record (OrbitBytes).
void ExpectIterateOrbitAsRecorded(const std::vector<Complex>& points,
                                  const std::vector<uint8_t>& record, int16_t zoom) {
  size_t at = static_cast<size_t>(kIterationCap - 1) * points.size() * 24;
  for (size_t i = 0; i < points.size(); ++i, at += 24) {
    const Complex z = IterateOrbit(points[i], kIterationCap);
    std::vector<uint8_t> got;
    Append(got, z.re);
    Append(got, z.im);
    Append(got, SquaredModulus(z));
    ASSERT_TRUE(std::equal(got.begin(), got.end(), record.begin() + static_cast<long>(at)))
        << "zoom " << zoom << ", IterateOrbit of point " << i;
  }
}

void SoftSteps(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next) {
  for (size_t i = 0; i < z.size(); ++i) next[i] = SoftOrbitStep(z[i], c[i]);
}

std::vector<uint8_t> ResultBytes(const std::vector<Result>& results) {
  std::vector<uint8_t> bytes;
  for (const Result& r : results) {
    Append(bytes, r.next.re);
    Append(bytes, r.next.im);
    Append(bytes, r.modulus);
  }
  return bytes;
}

std::vector<Result> SoftResults(const std::vector<Step>& steps) {
  std::vector<Result> results;
  for (const Step& s : steps) results.push_back({SoftOrbitStep(s.z, s.c), SoftSquaredModulus(s.z)});
  return results;
}

// What a vector evaluator's steps make of `steps` on `path`, with the
// integer rule's |z|^2 (the evaluators decide the bail-out in double
// precision except near it), and how many steps the fast path settled.
struct PathResults {
  std::vector<Result> results;
  size_t settled = 0;
};
PathResults ResultsOf(const VectorEvaluatorProbes& probes, StepPath path,
                      const std::vector<Step>& steps) {
  std::vector<Complex> z, c, next(steps.size());
  for (const Step& s : steps) {
    z.push_back(s.z);
    c.push_back(s.c);
  }
  std::vector<char> fast(steps.size());
  probes.orbit_steps(z, c, next, path,
                     std::span(reinterpret_cast<bool*>(fast.data()), fast.size()));
  PathResults out;
  for (size_t i = 0; i < steps.size(); ++i) {
    out.results.push_back({next[i], SoftSquaredModulus(steps[i].z)});
    out.settled += fast[i] != 0 ? 1 : 0;
  }
  return out;
}

// A vector evaluator's steps as it draws them, for OrbitBytes.
OrbitSteps VectorSteps(const VectorEvaluatorProbes& probes) {
  return
      [&probes](std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next) {
        std::vector<char> fast(z.size());
        probes.orbit_steps(z, c, next, StepPath::kFastWithFallback,
                           std::span(reinterpret_cast<bool*>(fast.data()), fast.size()));
      };
}

class PortableRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if TESMIROV_X87_RULE
    EnsureRoundingRule();
#endif
    digests_ = RecordedDigests();
    ASSERT_FALSE(digests_.empty()) << "missing test data";
  }
  const std::string& Recorded(const std::string& name) { return digests_[name]; }

 private:
  std::map<std::string, std::string> digests_;
};

#if TESMIROV_X87_RULE

bool SameResult(Result a, Result b) {
  return Same(a.next.re, b.next.re) && Same(a.next.im, b.next.im) && Same(a.modulus, b.modulus);
}

std::string Describe(Step s) {
  std::ostringstream out;
  out << std::hexfloat << "z = (" << s.z.re << ", " << s.z.im << "), c = (" << s.c.re << ", "
      << s.c.im << ")";
  return out.str();
}

std::string Describe(Result r) {
  std::ostringstream out;
  out << std::hexfloat << "(" << r.next.re << ", " << r.next.im << "), |z|^2 " << r.modulus;
  return out.str();
}

Result X87Result(Step s) { return {X87OrbitStep(s.z, s.c), X87SquaredModulus(s.z)}; }

void X87Steps(std::span<const Complex> z, std::span<const Complex> c, std::span<Complex> next) {
  for (size_t i = 0; i < z.size(); ++i) next[i] = X87OrbitStep(z[i], c[i]);
}

void ExpectSameResults(const std::vector<Step>& steps, const std::vector<Result>& got,
                       const char* form) {
  int differences = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Result want = X87Result(steps[i]);
    if (SameResult(got[i], want)) continue;
    if (++differences <= 10) {
      ADD_FAILURE() << form << ", step " << i << ": " << Describe(steps[i]) << "\n  x87  "
                    << Describe(want) << "\n  got  " << Describe(got[i]);
    }
  }
  EXPECT_EQ(differences, 0) << form << ": steps that differ from the x87 unit's";
}

// The vector evaluators' steps on both their paths, each against the x87
// unit. Returns how many steps each fast path settled, by name.
std::map<std::string, size_t> ExpectEveryPathSame(const std::vector<Step>& steps) {
  std::map<std::string, size_t> settled;
  for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
    const std::string name = evaluator->name;
    if (!evaluator->available()) {
      std::cout << "[ SKIPPED  ] " << name << ": this CPU lacks its instructions\n";
      continue;
    }
    const PathResults fast = ResultsOf(*evaluator->probes, StepPath::kFastWithFallback, steps);
    ExpectSameResults(steps, fast.results, (name + ", fast path").c_str());
    const PathResults exact = ResultsOf(*evaluator->probes, StepPath::kExactOnly, steps);
    ExpectSameResults(steps, exact.results, (name + ", exact step").c_str());
    EXPECT_EQ(exact.settled, 0u) << name << ": the exact step alone settles nothing fast";
    settled[name] = fast.settled;
  }
  return settled;
}

TEST_F(PortableRuleTest, HardStepsAsOnTheX87Unit) {
  const std::vector<Step> steps = HardSteps();
  std::vector<Result> x87;
  for (const Step& s : steps) x87.push_back(X87Result(s));
  // The recorded digest stays the x87 unit's, for the machines without one.
  EXPECT_EQ(Sha256Hex(ResultBytes(x87)), Recorded("hard-steps"));
  ExpectSameResults(steps, SoftResults(steps), "integer rule");
  ExpectEveryPathSame(steps);
}

// Next to the rounding boundaries the fast paths must both settle steps and
// leave some to the exact step, and be right either way.
TEST_F(PortableRuleTest, BoundEdgeStepsAsOnTheX87Unit) {
  const std::vector<Step> steps = BoundEdgeSteps();
  std::vector<Result> x87;
  for (const Step& s : steps) x87.push_back(X87Result(s));
  EXPECT_EQ(Sha256Hex(ResultBytes(x87)), Recorded("bound-edge-steps"));
  ExpectSameResults(steps, SoftResults(steps), "integer rule");
  for (const auto& [name, settled] : ExpectEveryPathSame(steps)) {
    std::cout << name << ": fast path settled " << settled << " of " << steps.size() << "\n";
    EXPECT_GT(settled, steps.size() / 10) << name;
    EXPECT_LT(settled, steps.size() - steps.size() / 10) << name;
  }
}

// (Under an emulator, whose x87 unit is slow, a frame whose orbits reach
// infinity and NaN and one near the set's boundary.)
TEST_F(PortableRuleTest, FrameOrbitsAsOnTheX87Unit) {
  constexpr int16_t kEmulatedZooms[] = {1, 16};
  for (const int16_t zoom :
       TESMIROV_UNDER_EMULATOR ? std::span<const int16_t>(kEmulatedZooms) : kOrbitZooms) {
    const std::vector<Complex> points = FramePoints(zoom, MapPosition);
    ASSERT_EQ(points.size(), 80601u);
    const std::vector<Complex> soft_points = FramePoints(zoom, SoftMapPosition);
    for (size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(Same(points[i].re, soft_points[i].re) && Same(points[i].im, soft_points[i].im))
          << "zoom " << zoom << ", point " << i << ": the integer rule maps it elsewhere";
    }
    const std::vector<uint8_t> want = OrbitBytes(points, X87Steps, X87SquaredModulus);
    const std::string name = "orbits-zoom-" + std::to_string(zoom);
    EXPECT_EQ(Sha256Hex(want), Recorded(name)) << name;
    ExpectIterateOrbitAsRecorded(points, want, zoom);
    const std::vector<uint8_t> soft = OrbitBytes(points, SoftSteps, SoftSquaredModulus);
    // The first difference, as the point and the step it lies in.
    const auto [at, ignored] = std::mismatch(want.begin(), want.end(), soft.begin());
    const auto offset = static_cast<size_t>(at - want.begin());
    EXPECT_EQ(at, want.end()) << "zoom " << zoom << ": the integer rule differs at step "
                              << offset / 24 / points.size() + 1 << " of point "
                              << offset / 24 % points.size();
    for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
      if (!evaluator->available()) continue;
      EXPECT_TRUE(OrbitBytes(points, VectorSteps(*evaluator->probes), SoftSquaredModulus) == want)
          << "zoom " << zoom << ": the " << evaluator->name << " evaluator differs";
    }
  }
}

// Whole frames, every count of every vector evaluator against the x87
// lockstep's. (Under an emulator, whose x87 unit is slow, the cheapest of
// them: one in sixteen points of a frame whose orbits mostly escape soon.)
TEST_F(PortableRuleTest, FramesAsOnTheX87Unit) {
  struct Case {
    int16_t zoom;
    SamplingMode mode;
  };
  constexpr Case kCases[] = {{3, 0}, {10, 2}, {24, 1}, {100, 2}};
  constexpr Case kEmulatedCases[] = {{3, 2}};
  for (const auto& c : TESMIROV_UNDER_EMULATOR ? std::span<const Case>(kEmulatedCases)
                                               : std::span<const Case>(kCases)) {
    std::map<std::string, std::vector<uint8_t>> frames;
    for (const Evaluator& evaluator : Evaluators()) {
      if (!evaluator.available() || std::string(evaluator.name) == "integer") continue;
      UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
      int16_t driver = kDetect, graph_mode = 0;
      InitGraph(driver, graph_mode, "");
      ASSERT_EQ(GraphResult(), kGrOk);
      RenderFrameWith(evaluator, c.zoom, c.mode);
      std::vector<uint8_t>& frame = frames[evaluator.name];
      for (int16_t x = 0; x <= kLastColumn; ++x)
        for (int16_t y = 0; y <= kLastRow; ++y) frame.push_back(GetPixel(x, y));
      CloseGraph();
    }
    for (const auto& [name, frame] : frames) {
      EXPECT_TRUE(frame == frames["x87"]) << name << ", zoom " << c.zoom << " mode " << c.mode;
    }
  }
}

#else

// Without an x87 unit: the same steps and orbits against the digests
// recorded from one, by the integer rule and by every vector evaluator on
// both its paths.
TEST_F(PortableRuleTest, HardStepsAsRecordedFromTheX87Unit) {
  const std::vector<Step> steps = HardSteps();
  EXPECT_EQ(Sha256Hex(ResultBytes(SoftResults(steps))), Recorded("hard-steps")) << "integer rule";
  for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
    for (const StepPath path : {StepPath::kFastWithFallback, StepPath::kExactOnly}) {
      EXPECT_EQ(Sha256Hex(ResultBytes(ResultsOf(*evaluator->probes, path, steps).results)),
                Recorded("hard-steps"))
          << evaluator->name << ", path " << static_cast<int>(path);
    }
  }
}

TEST_F(PortableRuleTest, BoundEdgeStepsAsRecordedFromTheX87Unit) {
  const std::vector<Step> steps = BoundEdgeSteps();
  EXPECT_EQ(Sha256Hex(ResultBytes(SoftResults(steps))), Recorded("bound-edge-steps"))
      << "integer rule";
  for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
    for (const StepPath path : {StepPath::kFastWithFallback, StepPath::kExactOnly}) {
      EXPECT_EQ(Sha256Hex(ResultBytes(ResultsOf(*evaluator->probes, path, steps).results)),
                Recorded("bound-edge-steps"))
          << evaluator->name << ", path " << static_cast<int>(path);
    }
    const size_t settled =
        ResultsOf(*evaluator->probes, StepPath::kFastWithFallback, steps).settled;
    EXPECT_GT(settled, steps.size() / 10) << evaluator->name;
    EXPECT_LT(settled, steps.size() - steps.size() / 10) << evaluator->name;
  }
}

TEST_F(PortableRuleTest, FrameOrbitsAsRecordedFromTheX87Unit) {
  for (const int16_t zoom : kOrbitZooms) {
    const std::vector<Complex> points = FramePoints(zoom, MapPosition);
    const std::string name = "orbits-zoom-" + std::to_string(zoom);
    const std::vector<uint8_t> soft = OrbitBytes(points, SoftSteps, SoftSquaredModulus);
    EXPECT_EQ(Sha256Hex(soft), Recorded(name)) << name << ", integer rule";
    ExpectIterateOrbitAsRecorded(points, soft, zoom);
    for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
      EXPECT_EQ(Sha256Hex(OrbitBytes(points, VectorSteps(*evaluator->probes), SoftSquaredModulus)),
                Recorded(name))
          << name << ", " << evaluator->name;
    }
  }
}

#endif

// Every step of every pass of EscapeCounts, on the fast path's verdict or
// on the one known from the pass before, against IterateOrbit: the z_n of
// the pass that ended each point, bit for bit, and its count. (Under an
// emulator, where the rule's steps are slow, one zoom of those.)
TEST_F(PortableRuleTest, EscapeCountsEndOnIterateOrbit) {
  constexpr int16_t kEmulatedZooms[] = {7};
  const std::span<const int16_t> zooms =
      TESMIROV_UNDER_EMULATOR ? std::span<const int16_t>(kEmulatedZooms) : kOrbitZooms;
  for (const int16_t zoom : zooms) {
    const std::vector<Complex> points = FramePoints(zoom, MapPosition);
    for (const Evaluator* evaluator : VectorEvaluatorsOfThisBuild()) {
      if (!evaluator->available()) continue;
      std::vector<int16_t> counts(points.size(), -1);
      std::vector<Complex> orbits(points.size());
      evaluator->probes->escape_counts_and_orbits(points, counts, orbits);
      for (size_t i = 0; i < points.size(); ++i) {
        const Complex want = IterateOrbit(points[i], counts[i]);
        ASSERT_TRUE(Same(orbits[i], want) && counts[i] == EscapeCount(points[i]))
            << evaluator->name << ", zoom " << zoom << ", point " << i << ": count " << counts[i]
            << ", z " << std::hexfloat << orbits[i].re << " " << orbits[i].im << ", want "
            << want.re << " " << want.im;
      }
    }
  }
}

#if defined(__aarch64__) || defined(__powerpc64__)
#if defined(__aarch64__)
uint64_t SettingsWord() { return Fpcr(); }
void SetSettingsWord(uint64_t word) { SetFpcr(word); }
// Rounding toward zero, flush-to-zero.
constexpr uint64_t kTowardZeroFlushing = uint64_t{3} << 22 | uint64_t{1} << 24;
constexpr uint64_t kRuleFields = kFpcrRoundingAndFlush;
#else
uint64_t SettingsWord() { return Fpscr(); }
void SetSettingsWord(uint64_t word) { SetFpscr(word); }
// Rounding toward zero, non-IEEE mode.
constexpr uint64_t kTowardZeroFlushing = 0x1 | 0x4;
constexpr uint64_t kRuleFields = kFpscrRoundingAndFlush;
#endif

// A caller that left rounding toward zero and flush-to-zero set does not
// change a single bit: every entry point makes sure of rounding to nearest
// with subnormals kept, and leaves it so.
TEST(FloatingPointSettingsTest, EveryEntryRoundsToNearestWithoutFlushing) {
  std::vector<Complex> points;
  for (int16_t y = 0; y <= kLastRow; ++y) points.push_back(MapPosition(1000, y, 10));
  std::vector<Complex> orbits(points.size());
  IterateOrbits(points, kIterationCap, orbits);
  const uint64_t saved = SettingsWord();
  const uint64_t toward_zero_flushing = saved | kTowardZeroFlushing;
  const struct {
    const char* name;
    void (*call)(std::span<const Complex> points, std::span<Complex> orbits);
  } kEntries[] = {
      {"IterateOrbits", [](std::span<const Complex> p,
                           std::span<Complex> o) { IterateOrbits(p, kIterationCap, o); }},
      {"IterateOrbit",
       [](std::span<const Complex> p, std::span<Complex> o) {
         for (size_t i = 0; i < p.size(); ++i) o[i] = IterateOrbit(p[i], kIterationCap);
       }},
      {"MapPosition",
       [](std::span<const Complex>, std::span<Complex> o) {
         for (int16_t y = 0; y <= kLastRow; ++y)
           o[static_cast<size_t>(y)] = MapPosition(1000, y, 10);
       }},
  };
  for (const auto& entry : kEntries) {
    std::vector<Complex> got(points.size());
    SetSettingsWord(toward_zero_flushing);
    entry.call(points, got);
    const uint64_t after = SettingsWord();
    SetSettingsWord(saved);
    EXPECT_EQ(after & kRuleFields, 0u) << entry.name;
    const std::vector<Complex>& expected =
        std::string(entry.name) == "MapPosition" ? points : orbits;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(Same(got[i].re, expected[i].re) && Same(got[i].im, expected[i].im))
          << entry.name << ", point " << i;
    }
  }
}
#endif

}  // namespace
