// The escape-time evaluator and the position mapping, against independently
// computed values and the cases that catch wrong rounding or a wrong loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fractal/mandelbrot.h"

namespace {

double Hex(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Bit-for-bit equality: EXPECT_EQ on doubles would accept -0.0 for 0.0.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(EscapeTimeTest, ReferenceVectorsHoldBitForBit) {
  std::ifstream file(TESMIROV_TEST_DATA "/escape-vectors.txt");
  ASSERT_TRUE(file) << "missing test data";
  int points = 0, orbits = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "point") {
      int x, y, zoom;
      std::string re, im;
      in >> x >> y >> zoom >> re >> im;
      const Complex c =
          MapPosition(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zoom));
      EXPECT_TRUE(Same(c.re, Hex(re)) && Same(c.im, Hex(im)))
          << line << "\n got " << std::hexfloat << c.re << " " << c.im;
      ++points;
    } else if (kind == "orbit") {
      std::string re, im, zre, zim;
      int n, count;
      in >> re >> im >> n >> zre >> zim >> count;
      const Complex c{Hex(re), Hex(im)};
      const Complex z = IterateOrbit(c, static_cast<int16_t>(n));
      EXPECT_TRUE(Same(z.re, Hex(zre)) && Same(z.im, Hex(zim)))
          << line << "\n got " << std::hexfloat << z.re << " " << z.im;
      EXPECT_EQ(EscapeCount(c), count) << line;
      ++orbits;
    }
  }
  EXPECT_EQ(points, 300);
  EXPECT_EQ(orbits, 300);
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
