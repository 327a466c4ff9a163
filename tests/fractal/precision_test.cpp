// The fractal arithmetic keeps the rounding rule whatever the caller left in
// the x87 control word: 53-bit precision (the Microsoft run-time's default),
// 24-bit precision, or another rounding direction. Every entry point is called
// straight after the caller's setting and checked bit for bit against the
// reference vectors, which a 53-bit evaluation gets wrong.
#include "fractal/precision.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fractal/escape_counts.h"
#include "fractal/escape_time.h"
#include "fractal/frame_raster.h"
#include "fractal/map_position.h"
#include "platform/graph/graph.h"
#include "tests/support/escape_vectors.h"
#include "tests/support/sha256.h"

namespace {

class PrecisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = X87ControlWord();
    EscapeVectors vectors = ReadEscapeVectors();
    ASSERT_TRUE(vectors.found) << "missing test data";
    points_ = std::move(vectors.points);
    orbits_ = std::move(vectors.orbits);
    ASSERT_EQ(points_.size(), 300u);
    ASSERT_EQ(orbits_.size(), 300u);
  }
  void TearDown() override { SetX87ControlWord(saved_); }

  uint16_t saved_ = 0;
  std::vector<PointVector> points_;
  std::vector<OrbitVector> orbits_;
};

// What callers leave behind: the exception masks of the default 0x037F with
// another precision or rounding.
const struct {
  uint16_t word;
  const char* name;
} kCallerWords[] = {
    {0x027F, "53-bit precision"},
    {0x007F, "24-bit precision"},
    {0x0F7F, "rounding toward zero"},
    {0x077F, "rounding down"},
};

// The library has left the rule in force and the exception masks untouched.
void ExpectRuleInForce(uint16_t caller, const char* name) {
  const uint16_t word = X87ControlWord();
  EXPECT_EQ(word & kX87PrecisionAndRounding, kX87ExtendedNearest) << name;
  EXPECT_EQ(word & ~kX87PrecisionAndRounding, caller & ~kX87PrecisionAndRounding) << name;
}

// The same orbit as IterateOrbit, computed here outside the library, so under
// whatever the control word says.
Complex UnguardedOrbit(Complex c, int16_t n) {
  Complex z{0.0, 0.0};
  for (int k = 1; k <= n; ++k) {
    const double t = z.re;
    z.re = static_cast<double>((static_cast<long double>(z.re) * z.re + c.re) -
                               static_cast<long double>(z.im) * z.im);
    z.im = static_cast<double>((static_cast<long double>(z.im) * t + c.im) +
                               static_cast<long double>(t) * z.im);
  }
  return z;
}

// Without the guard, 53-bit precision does change the orbits: the vectors can
// tell the difference, so the tests below would catch a missing guard.
TEST_F(PrecisionTest, FiftyThreeBitsWouldBreakTheVectors) {
  int differ = 0;
  SetX87ControlWord(0x027F);
  for (const OrbitVector& o : orbits_) differ += !Same(UnguardedOrbit(o.c, o.n), o.z);
  SetX87ControlWord(saved_);
  EXPECT_GT(differ, 0) << "53-bit precision did not take effect";
}

TEST_F(PrecisionTest, EvaluatorRestoresTheRule) {
  for (const auto& w : kCallerWords) {
    for (const OrbitVector& o : orbits_) {
      SetX87ControlWord(w.word);
      const Complex z = IterateOrbit(o.c, o.n);
      ExpectRuleInForce(w.word, w.name);
      EXPECT_TRUE(Same(z, o.z)) << w.name << ": IterateOrbit n = " << o.n;
      SetX87ControlWord(w.word);
      EXPECT_EQ(EscapeCount(o.c), o.count) << w.name;
    }
  }
}

TEST_F(PrecisionTest, MappingRestoresTheRule) {
  for (const auto& w : kCallerWords) {
    for (const PointVector& p : points_) {
      SetX87ControlWord(w.word);
      const Complex c = MapPosition(p.x, p.y, p.zoom);
      ExpectRuleInForce(w.word, w.name);
      EXPECT_TRUE(Same(c, p.c)) << w.name << ": " << p.x << "," << p.y << " zoom " << p.zoom;
    }
  }
}

TEST_F(PrecisionTest, SideBySideEvaluatorRestoresTheRule) {
  std::vector<Complex> cs;
  for (const OrbitVector& o : orbits_) cs.push_back(o.c);
  for (const auto& w : kCallerWords) {
    std::vector<int16_t> counts(cs.size());
    SetX87ControlWord(w.word);
    EscapeCounts(cs, counts);
    ExpectRuleInForce(w.word, w.name);
    for (size_t i = 0; i < cs.size(); ++i) EXPECT_EQ(counts[i], orbits_[i].count) << w.name << i;

    // IterateOrbits takes one n for all points: one call per vector.
    for (const OrbitVector& o : orbits_) {
      Complex z{};
      SetX87ControlWord(w.word);
      IterateOrbits(std::span(&o.c, 1), o.n, std::span(&z, 1));
      EXPECT_TRUE(Same(z, o.z)) << w.name << ": IterateOrbits n = " << o.n;
    }
  }
}

// The vector units' settings matter to the AVX-512 evaluator: rounding upward
// with subnormals flushed, as a caller might leave them, changes nothing.
TEST_F(PrecisionTest, SideBySideEvaluatorRestoresVectorRounding) {
  if (!HasSseControlWord()) GTEST_SKIP() << "this CPU has no SSE: no vector units to set";
  const unsigned saved = SseControlWord();
  constexpr unsigned kUpwardFlushingDenormals = 0x4000 | 0x8000 | 0x0040;
  std::vector<Complex> cs;
  for (const OrbitVector& o : orbits_) cs.push_back(o.c);
  std::vector<int16_t> counts(cs.size());
  SetSseControlWord((saved & ~kSseRoundingAndFlush) | kUpwardFlushingDenormals);
  EscapeCounts(cs, counts);
  const unsigned after = SseControlWord();
  SetSseControlWord(saved);
  EXPECT_EQ(after & kSseRoundingAndFlush, 0u);
  for (size_t i = 0; i < cs.size(); ++i) EXPECT_EQ(counts[i], orbits_[i].count) << i;
  for (const OrbitVector& o : orbits_) {
    Complex z{};
    SetSseControlWord((saved & ~kSseRoundingAndFlush) | kUpwardFlushingDenormals);
    IterateOrbits(std::span(&o.c, 1), o.n, std::span(&z, 1));
    SetSseControlWord(saved);
    EXPECT_TRUE(Same(z, o.z)) << "IterateOrbits n = " << o.n;
  }
}

// A whole frame against its reference digest (zoom 3, mode 1 is cheap).
TEST_F(PrecisionTest, FrameRestoresTheRule) {
  constexpr int kColumns = kLastColumn + 1, kRows = kLastRow + 1;
  for (const auto& w : kCallerWords) {
    UseMemoryGraph(kColumns, kRows);
    int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), kGrOk);
    SetX87ControlWord(w.word);
    RenderFrame(3, 1);
    ExpectRuleInForce(w.word, w.name);
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(kColumns) * kRows);
    for (int16_t x = 0; x <= kLastColumn; ++x)
      for (int16_t y = 0; y <= kLastRow; ++y) bytes.push_back(static_cast<uint8_t>(GetPixel(x, y)));
    CloseGraph();
    EXPECT_EQ(Sha256Hex(bytes), "89d59366d229e440f4b1d6f3e16386aa507f2d323a5ac84272e6bc5faeb3d9c7")
        << w.name;
  }
}

}  // namespace
