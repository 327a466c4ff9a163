// The interleaved evaluators against the plain one: every count the same, for
// any number of points, and whole frames of every mode drawn through the one
// this CPU chose. Every evaluator of the build's list is tested by name,
// whatever the CPU chose, and skipped with a message where the CPU lacks its
// unit.
#include "fractal/escape_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/frame_raster.h"
#include "fractal/map_position.h"
#include "fractal/precision.h"
#include "platform/graph/graph.h"
#include "tests/support/escape_vectors.h"
#include "tests/support/same_bits.h"

namespace {

bool Always() { return true; }

// Every evaluator of the build, and EscapeCounts and IterateOrbits as the
// dispatch serves them.
std::vector<Evaluator> AllEvaluators() {
  std::vector<Evaluator> all;
  all.reserve(Evaluators().size() + 1);
  all.push_back({"chosen", "", Always, EscapeCounts, IterateOrbits});
  for (const Evaluator& evaluator : Evaluators()) all.push_back(evaluator);
  return all;
}

class EvaluatorTest : public ::testing::TestWithParam<Evaluator> {
 protected:
  void SetUp() override {
    if (!GetParam().available()) GTEST_SKIP() << "this CPU has no " << GetParam().unit;
    // The dispatch makes the settings; the evaluators expect them made.
    EnsureRoundingRule();
  }
  void EscapeCounts(std::span<const Complex> points, std::span<int16_t> counts) {
    GetParam().escape_counts(points, counts);
  }
  void IterateOrbits(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
    GetParam().iterate_orbits(points, n, orbits);
  }
  void ExpectSameAsEscapeCount(const std::vector<Complex>& points, const std::string& what) {
    std::vector<int16_t> counts(points.size(), -1);
    EscapeCounts(points, counts);
    for (size_t i = 0; i < points.size(); ++i) {
      ASSERT_EQ(counts[i], EscapeCount(points[i])) << what << ", point " << i;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Evaluators, EvaluatorTest, ::testing::ValuesIn(AllEvaluators()),
                         [](const auto& info) { return std::string(info.param.name); });

// The used positions of column x, top to bottom, as points of the frame.
std::vector<Complex> ColumnPoints(int16_t x, int16_t zoom, SamplingMode mode) {
  std::vector<Complex> points;
  for (int16_t y = 0; y <= kLastRow; ++y) {
    if (PositionUsed(x, y, mode)) points.push_back(MapPosition(x, y, zoom));
  }
  return points;
}

// The reference orbits and counts, all points side by side: the orbits bit
// for bit (a different grouping or rounding of the step shows there even when
// no count changes), and the counts.
TEST_P(EvaluatorTest, ReferenceVectors) {
  const EscapeVectors vectors = ReadEscapeVectors();
  ASSERT_TRUE(vectors.found) << "missing test data";
  const std::vector<OrbitVector>& orbits = vectors.orbits;
  ASSERT_EQ(orbits.size(), 300u);
  std::vector<Complex> points;
  for (const OrbitVector& o : orbits) points.push_back(o.c);
  std::vector<int16_t> counts(points.size(), -1);
  EscapeCounts(points, counts);
  for (size_t i = 0; i < orbits.size(); ++i) {
    EXPECT_EQ(counts[i], orbits[i].count) << "orbit line " << i;
  }
  // Each line's n, with all the other points in flight beside it.
  std::vector<Complex> z(points.size());
  for (size_t i = 0; i < orbits.size(); ++i) {
    IterateOrbits(points, orbits[i].n, z);
    EXPECT_TRUE(Same(z[i], orbits[i].z))
        << "orbit line " << i << ": got " << std::hexfloat << z[i].re << " " << z[i].im;
  }
}

// Every term of the orbits of a column, against IterateOrbit bit for bit.
TEST_P(EvaluatorTest, OrbitsMatchIterateOrbit) {
  const std::vector<Complex> points = ColumnPoints(1000, 10, 0);
  std::vector<Complex> z(points.size());
  for (int16_t n = -1; n <= kIterationCap; ++n) {
    IterateOrbits(points, n, z);
    for (size_t i = 0; i < points.size(); ++i) {
      ASSERT_TRUE(Same(z[i], IterateOrbit(points[i], n))) << "n " << n << ", point " << i;
    }
  }
}

// Points that leave at different passes side by side, so lanes drop out of
// their group in every order, and the lanes left behind run on alone.
TEST_P(EvaluatorTest, LanesFinishingAtDifferentPasses) {
  const struct {
    Complex c;
    int16_t want;
  } kCases[] = {
      {{0, 0}, 30},
      {{1, 0}, 3},
      {{-2, 0}, 30},
      {{0, 1}, 30},
      {{3, 0}, 1},
      {{0.5, 0}, 5},
      {{2, 0}, 2},
      {{0.25, 0}, 30},
      {{3, 0}, 1},
      {{0, -1}, 30},
      {{0.5, 0}, 5},
      {{1, 0}, 3},
      {{-20, -10}, 1},
      {{2, 0}, 2},
      {{0, 0}, 30},
      {{0.5, 0}, 5},
      {{3, 0}, 1},
      {{-2, 0}, 30},
      {{1, 0}, 3},
      {{2, 0}, 2},
      // |c|^2 is above 4 only when formed with a 64-bit significand.
      {{0x1.ffffffe0d7p+0, 0x1.6541973146e0cp-13}, 1},
  };
  std::vector<Complex> points;
  for (const auto& c : kCases) points.push_back(c.c);
  std::vector<int16_t> counts(points.size(), -1);
  EscapeCounts(points, counts);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(counts[i], kCases[i].want)
        << i << ": " << std::hexfloat << kCases[i].c.re << " " << kCases[i].c.im;
  }
}

// Every length up to a few groups, and the used positions of whole columns:
// 801 in mode 0, 400 in mode 1, 201 in mode 2, most not a multiple of any
// group size.
TEST_P(EvaluatorTest, AnyNumberOfPoints) {
  const std::vector<Complex> column = ColumnPoints(600, 10, 0);  // counts 3..30
  for (size_t length = 0; length <= 40; ++length) {
    ExpectSameAsEscapeCount({column.begin(), column.begin() + static_cast<long>(length)},
                            "first " + std::to_string(length) + " of column 600");
  }
  const struct {
    int16_t x;
    int16_t zoom;
    SamplingMode mode;
    size_t used;
  } kCases[] = {{600, 10, 0, 801}, {601, 10, 1, 400}, {600, 10, 2, 201},
                {1201, 4, 1, 400}, {1200, 4, 2, 201}, {1278, 100, 0, 801}};
  for (const auto& c : kCases) {
    const std::vector<Complex> points = ColumnPoints(c.x, c.zoom, c.mode);
    ASSERT_EQ(points.size(), c.used) << "mode " << c.mode;
    ExpectSameAsEscapeCount(points, "column " + std::to_string(c.x) + " zoom " +
                                        std::to_string(c.zoom) + " mode " + std::to_string(c.mode));
  }
}

// Points near the set's boundary and its inside, some on the axes (zero
// parts), some with tiny or huge parts that the vector evaluators' guards
// hand to the rule itself.
std::vector<Complex> HardPoints() {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> re(-2.1, 0.6), im(-1.2, 1.2), wide(-30, 30);
  std::vector<Complex> points;
  for (int i = 0; i < 3000; ++i) points.push_back({re(random), im(random)});
  for (int i = 0; i < 200; ++i) points.push_back({wide(random), wide(random)});
  const Complex kSpecial[] = {
      {0, 0},       {-0.0, 0},    {0, -0.0},    {-2, 0},        {-1, 0},       {0, 1},
      {1, 0},       {-0.75, 0.1}, {0.25, 0},    {0x1p-450, 0},  {0, 0x1p-450}, {0x1p-30, 0x1p-29},
      {0x1p600, 0}, {-0.0, -0.0}, {1e-300, -2}, {-1.25, 1e-20}, {0.3, 0x1p-40}};
  for (const Complex& c : kSpecial) points.push_back(c);
  return points;
}

TEST_P(EvaluatorTest, HardPointsOrbitsBitForBit) {
  const std::vector<Complex> points = HardPoints();
  std::vector<Complex> z(points.size());
  for (int16_t n : {-1, 0, 1, 2, 3, 5, 8, 13, 21, 29, 30, 45, 80}) {
    IterateOrbits(points, n, z);
    for (size_t i = 0; i < points.size(); ++i) {
      const Complex want = IterateOrbit(points[i], n);
      ASSERT_TRUE(Same(z[i], want))
          << "n " << n << ", c = " << std::hexfloat << points[i].re << " " << points[i].im
          << ": got " << z[i].re << " " << z[i].im << ", want " << want.re << " " << want.im;
    }
  }
}

TEST_P(EvaluatorTest, HardPointsCounts) {
  const std::vector<Complex> points = HardPoints();
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{33}, points.size()}) {
    std::vector<int16_t> counts(length, -1);
    EscapeCounts(std::span(points).first(length), counts);
    for (size_t i = 0; i < length; ++i) {
      ASSERT_EQ(counts[i], EscapeCount(points[i]))
          << "of " << length << ", c = " << std::hexfloat << points[i].re << " " << points[i].im;
    }
  }
}

// Frames of every mode, a column in seven (in 49 under an emulator),
// against EscapeCount position by position: affordable also under the
// sanitizers. Not for the integer rule, whose frames would take minutes
// here; portable_rule_test puts its orbits of whole frames against the x87
// unit's.
TEST_P(EvaluatorTest, FrameColumnsOfEveryMode) {
  constexpr int kStride = TESMIROV_UNDER_EMULATOR ? 49 : 7;
  if (std::string(GetParam().name) == "integer") GTEST_SKIP() << "too slow; see portable_rule_test";
  const struct {
    int16_t zoom;
    SamplingMode mode;
  } kCases[] = {{1, 0}, {4, 0}, {10, 0}, {25, 2}, {100, 2}, {10, 1}, {7, 2}, {13, 5}};
  for (const auto& c : kCases) {
    for (int16_t x = c.zoom % 7; x <= kLastColumn; x = static_cast<int16_t>(x + kStride)) {
      ExpectSameAsEscapeCount(ColumnPoints(x, c.zoom, c.mode),
                              "zoom " + std::to_string(c.zoom) + " mode " + std::to_string(c.mode) +
                                  " column " + std::to_string(x));
    }
  }
}

// Whole frames through RenderFrame, position by position against EscapeCount,
// at zooms where the set's boundary crosses much of the raster. (Under an
// emulator, where EscapeCount may be the integer rule of a 32-bit CPU, the
// sparsest mode's frame alone: the five took over five minutes there.)
TEST(EscapeCountsTest, FramesOfEveryModeMatchEscapeCount) {
  struct Case {
    int16_t zoom;
    SamplingMode mode;
  };
  constexpr Case kCases[] = {{3, 0}, {6, 1}, {12, 2}, {2, 3}, {1, -1}};
  constexpr Case kEmulatedCases[] = {{12, 2}};
  for (const auto& c : TESMIROV_UNDER_EMULATOR ? std::span<const Case>(kEmulatedCases)
                                               : std::span<const Case>(kCases)) {
    UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
    int16_t driver = kDetect, graph_mode = 0;
    InitGraph(driver, graph_mode, "");
    ASSERT_EQ(GraphResult(), kGrOk);
    RenderFrame(c.zoom, c.mode);
    for (int16_t x = 0; x <= kLastColumn; ++x) {
      for (int16_t y = 0; y <= kLastRow; ++y) {
        const int want = PositionUsed(x, y, c.mode) ? EscapeCount(MapPosition(x, y, c.zoom)) : 0;
        ASSERT_EQ(GetPixel(x, y), want)
            << "zoom " << c.zoom << " mode " << c.mode << " at " << x << "," << y;
      }
    }
    CloseGraph();
  }
}

}  // namespace
