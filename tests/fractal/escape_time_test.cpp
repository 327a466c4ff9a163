// The escape-time evaluator and the position mapping, against independently
// computed values and the cases that catch wrong rounding or a wrong loop.
#include "fractal/escape_time.h"

#include <gtest/gtest.h>

#include "fractal/map_position.h"
#include "tests/support/escape_vectors.h"

namespace {

TEST(EscapeTimeTest, ReferenceVectorsHoldBitForBit) {
  const EscapeVectors vectors = ReadEscapeVectors();
  ASSERT_TRUE(vectors.found) << "missing test data";
  for (const PointVector& point : vectors.points) {
    const Complex c = MapPosition(point.x, point.y, point.zoom);
    EXPECT_TRUE(Same(c, point.c)) << point.line << "\n got " << std::hexfloat << c.re << " "
                                  << c.im;
  }
  for (const OrbitVector& orbit : vectors.orbits) {
    const Complex z = IterateOrbit(orbit.c, orbit.n);
    EXPECT_TRUE(Same(z, orbit.z)) << orbit.line << "\n got " << std::hexfloat << z.re << " "
                                  << z.im;
    EXPECT_EQ(EscapeCount(orbit.c), orbit.count) << orbit.line;
  }
  EXPECT_EQ(vectors.points.size(), 300u);
  EXPECT_EQ(vectors.orbits.size(), 300u);
}

TEST(EscapeTimeTest, CountsOfKnownPoints) {
  const struct {
    Complex c;
    int16_t want;
  } kCases[] = {
      {{0, 0}, 30},     // stays at 0
      {{1, 0}, 3},      // |z_2|^2 is exactly 4, not above it
      {{-2, 0}, 30},    // |z_k|^2 stays exactly 4 for ever
      {{0, 1}, 30},     // the cycle i, -1 + i, -i, -1 + i
      {{3, 0}, 1},      // z_1 = c already escapes
      {{-20, -10}, 1},  //
      {{0.25, 0}, 30},  // the cusp: bounded, slowly
      {{0.5, 0}, 5},    //
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EscapeCount(c.c), c.want) << c.c.re << " " << c.c.im;
  }
}

TEST(EscapeTimeTest, OrbitStartsFromZeroOnEveryCall) {
  const Complex c{-0.75, 0.1};
  for (int16_t n : {0, -1, -32768}) {
    const Complex z = IterateOrbit(c, n);
    EXPECT_TRUE(Same(z.re, 0.0) && Same(z.im, 0.0)) << n;
  }
  const Complex z1 = IterateOrbit(c, 1);
  EXPECT_TRUE(Same(z1.re, c.re) && Same(z1.im, c.im));
  const Complex z7 = IterateOrbit(c, 7);
  IterateOrbit(c, 3);
  const Complex again = IterateOrbit(c, 7);
  EXPECT_TRUE(Same(z7.re, again.re) && Same(z7.im, again.im));
}

TEST(EscapeTimeTest, MappingGeometry) {
  for (int16_t zoom = 1; zoom <= 100; ++zoom) {
    const Complex centre = MapPosition(1278, 479, zoom);
    EXPECT_TRUE(Same(centre.re, 0.0) && Same(centre.im, 0.0)) << zoom;
  }
  const Complex left = MapPosition(0, 479, 10);
  EXPECT_TRUE(Same(left.re, -2.0) && Same(left.im, 0.0));
  EXPECT_EQ(EscapeCount(left), 30);
  const Complex corner = MapPosition(0, 0, 1);
  EXPECT_EQ(corner.re, -20.0);
  EXPECT_EQ(corner.im, -10.0);
  const Complex far = MapPosition(1600, 800, 100);
  EXPECT_NEAR(far.re, (1600.0 / 639 - 2) / 10, 1e-15);
  EXPECT_NEAR(far.im, (800.0 / 479 - 1) / 10, 1e-15);
}

}  // namespace
