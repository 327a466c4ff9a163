// Every vector evaluator's emulation of the x87 unit, one rounded product or
// sum at a time, against the x87 unit, with generators aimed at the cases
// that break an emulation (ties at bit 64, products just below a power of
// two, results on a midpoint of doubles, cancellation, exponent gaps at and
// beyond the guard's limit). Skipped, with a message, where the CPU lacks an
// evaluator's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/evaluators/vector_evaluator_test_helper.h"
#include "fractal/precision.h"
#include "fractal/rule/extended.h"
#include "tests/support/same_bits.h"
#include "tests/support/vector_probes.h"

namespace {

class VectorOperationsTest : public ::testing::TestWithParam<const Evaluator*> {
 protected:
  void SetUp() override {
    if (!GetParam()->available()) GTEST_SKIP() << "this CPU lacks the unit of " << GetParam()->name;
    EnsureRoundingRule();
  }
};

INSTANTIATE_TEST_SUITE_P(Evaluators, VectorOperationsTest,
                         ::testing::ValuesIn(VectorEvaluatorsOfThisBuild()),
                         [](const auto& info) { return std::string(info.param->name); });

// A 64-bit value as the pair the evaluator holds: hi the value rounded to
// double, lo the exact rest.
ExtendedPair Split(Extended v) {
  const double hi = static_cast<double>(v);
  return {hi, static_cast<double>(v - hi)};
}

// Exact: a 64-bit value. A zero value has hi's sign (-0 + +0 would be +0).
Extended Value(ExtendedPair p) { return p.lo == 0 ? X(p.hi) : X(p.hi) + p.lo; }

// A random value with a full 64-bit significand, magnitude in [2^e, 2^(e+1)).
Extended Random64(std::mt19937_64& random, int e) {
  const uint64_t significand = random() | uint64_t{1} << 63;
  const Extended v = std::ldexp(static_cast<Extended>(significand), e - 63);
  return (random() & 1) != 0 ? -v : v;
}

double RandomDouble(std::mt19937_64& random, int e) {
  const uint64_t significand = (random() >> 11) | uint64_t{1} << 52;
  const double v = std::ldexp(static_cast<double>(significand), e - 52);
  return (random() & 1) != 0 ? -v : v;
}

struct Products {
  std::vector<double> a, b;
  void Add(double x, double y) {
    a.push_back(x);
    b.push_back(y);
  }
};

// Every product the evaluator does not hand to the x87 unit is the x87
// product with its 64-bit significand, exactly. Returns how many were handed.
int ExpectProductsExact(const VectorEvaluatorProbes& probes, const Products& cases,
                        const std::string& what) {
  std::vector<ExtendedPair> out(cases.a.size());
  std::vector<char> outside_storage(cases.a.size());
  std::span<bool> outside(reinterpret_cast<bool*>(outside_storage.data()), outside_storage.size());
  probes.rounded_products(cases.a, cases.b, out, outside);
  int handed = 0;
  for (size_t i = 0; i < cases.a.size(); ++i) {
    if (outside[i]) {
      ++handed;
      continue;
    }
    const Extended want = X(cases.a[i]) * cases.b[i];
    const Extended got = Value(out[i]);
    if (got != want || std::signbit(got) != std::signbit(want)) {
      ADD_FAILURE() << what << ": " << std::hexfloat << cases.a[i] << " * " << cases.b[i]
                    << " gives " << got << ", the x87 unit " << want;
      return handed;
    }
  }
  return handed;
}

struct Sums {
  std::vector<ExtendedPair> p, q;
  void Add(Extended x, Extended y) {
    p.push_back(Split(x));
    q.push_back(Split(y));
  }
};

struct SumOutcome {
  int handed = 0;    // lanes the evaluator would redo on the x87 unit
  int midpoint = 0;  // results exactly halfway between two doubles
};

// Every sum the evaluator does not hand to the x87 unit is the x87 sum with
// its 64-bit significand, exactly, and its store to double is the x87 store,
// bit for bit.
SumOutcome ExpectSumsExact(const VectorEvaluatorProbes& probes, const Sums& cases,
                           const std::string& what) {
  const size_t size = cases.p.size();
  std::vector<ExtendedPair> out(size);
  std::vector<double> stored(size);
  std::vector<char> outside_storage(size);
  std::span<bool> outside(reinterpret_cast<bool*>(outside_storage.data()), size);
  probes.rounded_sums(cases.p, cases.q, out, stored, outside);
  SumOutcome outcome;
  for (size_t i = 0; i < size; ++i) {
    if (outside[i]) {
      ++outcome.handed;
      continue;
    }
    const Extended want = Value(cases.p[i]) + Value(cases.q[i]);
    const double want_stored = static_cast<double>(want);
    const Extended gap = std::fabs(want - static_cast<Extended>(want_stored));
    const double up = std::nextafter(want_stored, want > want_stored ? INFINITY : -INFINITY);
    if (gap != 0 && gap * 2 == std::fabs(static_cast<Extended>(up) - want_stored)) {
      ++outcome.midpoint;
    }
    const Extended got = Value(out[i]);
    if (got != want || !Same(stored[i], want_stored)) {
      ADD_FAILURE() << what << ": " << std::hexfloat << cases.p[i].hi << " + " << cases.p[i].lo
                    << " + " << cases.q[i].hi << " + " << cases.q[i].lo << " gives " << got
                    << " stored " << stored[i] << ", the x87 unit " << want << " stored "
                    << want_stored;
      return outcome;
    }
  }
  return outcome;
}

TEST_P(VectorOperationsTest, ProductsOfRandomDoubles) {
  std::mt19937_64 random(1);
  Products cases;
  for (int i = 0; i < 200000; ++i) {
    cases.Add(RandomDouble(random, static_cast<int>(random() % 40) - 20),
              RandomDouble(random, static_cast<int>(random() % 40) - 20));
  }
  for (double zero : {0.0, -0.0}) {
    cases.Add(zero, 1.5);
    cases.Add(-1.5, zero);
    cases.Add(zero, zero);
  }
  EXPECT_EQ(ExpectProductsExact(*GetParam()->probes, cases, "random"), 0);
}

// (1 + u 2^-52)(1 + v 2^-12) with u, v odd is 2^104 + ... + uv 2^40 in units
// of 2^-104 (below 2^105): its bits below the 64th are exactly one half. Rounding to even
// then goes up or down with bit 64.
TEST_P(VectorOperationsTest, ProductsWithTiesAtBit64) {
  std::mt19937_64 random(2);
  Products cases;
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t u = (random() % (uint64_t{1} << 51)) | 1;
    const uint64_t v = (random() % (uint64_t{1} << 10)) | 1;
    const int scale_a = static_cast<int>(random() % 20) - 10;
    const int scale_b = static_cast<int>(random() % 20) - 10;
    const double a = std::ldexp(1.0 + std::ldexp(static_cast<double>(u), -52), scale_a);
    const double b = std::ldexp(1.0 + std::ldexp(static_cast<double>(v), -12), scale_b);
    cases.Add((random() & 1) != 0 ? -a : a, b);
    // The exact product is hi + lo; its distance from the x87 product is a
    // tie when it is half the 64-bit grid (all of it exact in extended).
    const double x = cases.a.back(), y = cases.b.back(), hi = x * y;
    const Extended rounded = X(x) * y;
    const Extended off = (hi - rounded) + std::fma(x, y, -hi);
    if (std::fabs(off) * 2 == std::ldexp(1.0L, std::ilogb(rounded) - 63)) ++ties;
  }
  EXPECT_GT(ties, 190000) << "the generator no longer makes ties";
  EXPECT_EQ(ExpectProductsExact(*GetParam()->probes, cases, "tie at bit 64"), 0);
}

// a * b just below a power of two: the double product rounds up to the power
// of two and its error term is negative, so the exact product lies in the
// binade below, whose 64-bit grid is twice as fine.
TEST_P(VectorOperationsTest, ProductsJustBelowAPowerOfTwo) {
  std::mt19937_64 random(3);
  Products cases;
  int below = 0;
  for (int i = 0; i < 400000; ++i) {
    const double a = std::fabs(RandomDouble(random, 0));
    const double b = 1.0 / a;
    const double scale = std::ldexp(1.0, static_cast<int>(random() % 30) - 15);
    const double hi = a * b;
    if (hi == 1.0 && std::fma(a, b, -hi) < 0) ++below;
    cases.Add(a * scale, (random() & 1) != 0 ? -b : b);
  }
  EXPECT_GT(below, 50000) << "the generator no longer reaches the binade below";
  EXPECT_EQ(ExpectProductsExact(*GetParam()->probes, cases, "binade below"), 0);
}

TEST_P(VectorOperationsTest, ProductsOutsideTheRangeGoToTheX87Unit) {
  const double kCases[] = {0x1p-450, -0x1p-500, 0x1p600, INFINITY, NAN, 0x1p-1070};
  for (double tiny_or_huge : kCases) {
    Products cases;
    cases.Add(tiny_or_huge, 1.25);
    EXPECT_EQ(ExpectProductsExact(*GetParam()->probes, cases, "out of range"), 1) << tiny_or_huge;
  }
}

TEST_P(VectorOperationsTest, SumsOfRandomValues) {
  std::mt19937_64 random(4);
  Sums cases;
  for (int i = 0; i < 200000; ++i) {
    const int e = static_cast<int>(random() % 20) - 10;
    cases.Add(Random64(random, e), Random64(random, e + static_cast<int>(random() % 41) - 20));
  }
  const SumOutcome outcome = ExpectSumsExact(*GetParam()->probes, cases, "random");
  EXPECT_LT(outcome.handed, 1000);
}

// p + q = h + half an ulp of h (+- half the 64-bit grid), with p about as
// large as q: the x87 sum lies on the midpoint between two doubles (the
// extra half grid is a tie at bit 64 that rounds to the midpoint, which is
// even), and the store rounds that to even, not up or down as rounding the
// exact sum once would.
TEST_P(VectorOperationsTest, SumsOnMidpointsOfDoubles) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> ratio(0.5, 0.99);
  Sums cases;
  for (int i = 0; i < 200000; ++i) {
    const double h = std::fabs(RandomDouble(random, static_cast<int>(random() % 20) - 10));
    const Extended half_ulp = std::ldexp(1.0L, std::ilogb(h) - 53);
    const Extended half_grid = std::ldexp(1.0L, std::ilogb(h) - 64);
    const Extended extra[] = {0, half_grid, -half_grid};
    const Extended p = X(h) * ratio(random);
    const Extended q = (h - p) + (half_ulp + extra[random() % 3]);  // exact
    if ((random() & 1) != 0) {
      cases.Add(p, q);
    } else {
      cases.Add(-q, -p);
    }
  }
  const SumOutcome outcome = ExpectSumsExact(*GetParam()->probes, cases, "midpoint");
  EXPECT_EQ(outcome.handed, 0);
  EXPECT_GT(outcome.midpoint, 190000) << "the generator no longer reaches midpoints";
}

// p + q just below a power of two: the high parts' sum rounds up to the
// power of two, and the exact sum lies in the binade below, whose 64-bit grid
// is twice as fine.
TEST_P(VectorOperationsTest, SumsJustBelowAPowerOfTwo) {
  std::mt19937_64 random(9);
  Sums cases;
  for (int i = 0; i < 200000; ++i) {
    const int e = static_cast<int>(random() % 20) - 10;
    const Extended p = std::fabs(Random64(random, e));
    const Extended power = std::ldexp(1.0L, e + 1);
    const Extended below = std::ldexp(static_cast<Extended>(random() % 2048 + 1), e - 63);
    const Extended q = (power - p) - below;  // exact
    const Extended sign = (random() & 1) != 0 ? 1 : -1;
    cases.Add(sign * p, sign * q);
  }
  EXPECT_LT(ExpectSumsExact(*GetParam()->probes, cases, "binade below").handed, 1000);
}

// p + q with q close to -p: from a few bits of cancellation to all of them,
// also where the high parts leave a difference that the low parts cancel.
// Deep cancellations go to the x87 unit; the rest must be exact.
TEST_P(VectorOperationsTest, SumsWithCancellation) {
  std::mt19937_64 random(6);
  Sums cases, straddling;
  for (int i = 0; i < 200000; ++i) {
    const int e = static_cast<int>(random() % 20) - 10;
    const Extended p = Random64(random, e);
    const Extended nearby = Random64(random, e - 1 - static_cast<int>(random() % 70));
    cases.Add(p, -(p + nearby));  // rounded to 64 bits: cancels to some depth
    cases.Add(p, -p);
    // Around a midpoint m of doubles, m + a and -(m - b) round to doubles
    // in opposite directions: their high parts leave one ulp, which their low
    // parts all but cancel, down to a + b.
    const double h = RandomDouble(random, e);
    const Extended m = X(h) + std::ldexp(1.0L, std::ilogb(h) - 53);
    const Extended a = std::ldexp(static_cast<Extended>(random() % 1024 + 1), std::ilogb(h) - 63);
    const Extended b = std::ldexp(static_cast<Extended>(random() % 1024), std::ilogb(h) - 63);
    straddling.Add(m + a, -(m - b));
  }
  ExpectSumsExact(*GetParam()->probes, straddling, "cancellation around a midpoint");
  const SumOutcome outcome = ExpectSumsExact(*GetParam()->probes, cases, "cancellation");
  EXPECT_LT(outcome.handed, 80000) << "most cancellations should stay on the vector units";
}

// Summands whose exponents differ by k: within the guard's limit the sum is
// exact on the vector units; beyond it every lane goes to the x87 unit.
TEST_P(VectorOperationsTest, SumsAcrossExponentGaps) {
  std::mt19937_64 random(7);
  for (int k = 0; k <= 80; ++k) {
    Sums cases;
    for (int i = 0; i < 2000; ++i) {
      const int e = static_cast<int>(random() % 20) - 10;
      cases.Add(Random64(random, e), Random64(random, e - k));
    }
    const SumOutcome outcome =
        ExpectSumsExact(*GetParam()->probes, cases, "gap " + std::to_string(k));
    if (k <= 30) {
      EXPECT_EQ(outcome.handed, 0) << "gap " << k;
    }
    if (k >= 36) {
      EXPECT_EQ(outcome.handed, 2000) << "gap " << k;
    }
  }
}

TEST_P(VectorOperationsTest, SignedZeroSums) {
  Sums cases;
  for (Extended a : {0.0L, -0.0L}) {
    for (Extended b : {0.0L, -0.0L, 1.0L, -1.0L}) {
      cases.Add(a, b);
      cases.Add(b, a);
    }
  }
  cases.Add(1.0L, -1.0L);
  cases.Add(-0x1.8p-3L, 0x1.8p-3L);
  EXPECT_EQ(ExpectSumsExact(*GetParam()->probes, cases, "signed zeros").handed, 0);
}

}  // namespace
