// The frame raster on an in-memory surface: whole frames against independently
// computed digests, the sampling filters, and what falls off the surface.
#include "fractal/frame_raster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fractal/escape_time.h"
#include "fractal/map_position.h"
#include "platform/graph/graph.h"
#include "tests/support/sha256.h"

namespace {

constexpr int kColumns = kLastColumn + 1;
constexpr int kRows = kLastRow + 1;

class FrameRasterTest : public ::testing::Test {
 protected:
  void Open(int width, int height) {
    UseMemoryGraph(width, height);
    int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), kGrOk);
  }
  void TearDown() override { CloseGraph(); }
};

// The raster's bytes column by column, as the digests are computed.
std::vector<uint8_t> RasterBytes() {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(kColumns) * kRows);
  for (int16_t x = 0; x <= kLastColumn; ++x)
    for (int16_t y = 0; y <= kLastRow; ++y) bytes.push_back(static_cast<uint8_t>(GetPixel(x, y)));
  return bytes;
}

struct Digest {
  int zoom;
  int mode;
  std::string sha256;
};

std::vector<Digest> ReadDigests() {
  std::vector<Digest> digests;
  std::ifstream file(TESMIROV_TEST_DATA "/frame-digests.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Digest d;
    in >> d.zoom >> d.mode >> d.sha256;
    digests.push_back(d);
  }
  return digests;
}

TEST_F(FrameRasterTest, FramesMatchReferenceDigests) {
  const std::vector<Digest> digests = ReadDigests();
  ASSERT_EQ(digests.size(), 6u) << "missing test data";
  for (const Digest& d : digests) {
#if TESMIROV_UNDER_EMULATOR
    // Under an emulator a squaring step costs about half a microsecond: the
    // frames of every position from zoom 10 on (hundreds of millions of
    // steps each) are left to the native builds.
    if (d.mode == 0 && d.zoom >= 10) {
      std::cout << "left out under the emulator: zoom " << d.zoom << " mode " << d.mode << "\n";
      continue;
    }
#endif
    Open(kColumns, kRows);  // a fresh, black surface for every frame
    RenderFrame(static_cast<int16_t>(d.zoom), d.mode);
    EXPECT_EQ(Sha256Hex(RasterBytes()), d.sha256) << "zoom " << d.zoom << " mode " << d.mode;
  }
}

// Zoom 1 is cheap: nearly every position escapes at once.
// Every position is looked at; each drawn one's colour against EscapeCount
// (under an emulator, where the integer rule of a 32-bit CPU is slow, in
// every seventh column).
TEST_F(FrameRasterTest, ModesUseTheirGridsOnly) {
  constexpr int kColourStride = TESMIROV_UNDER_EMULATOR ? 7 : 1;
  const struct {
    SamplingMode mode;
    int used;
  } kCases[] = {{1, 320000}, {2, 80601}, {0, 1282401}, {3, 1282401}, {-1, 1282401}, {127, 1282401}};
  for (const auto& c : kCases) {
    Open(kColumns, kRows);
    RenderFrame(1, c.mode);
    int used = 0;
    for (int16_t x = 0; x <= kLastColumn; ++x) {
      for (int16_t y = 0; y <= kLastRow; ++y) {
        const uint16_t colour = GetPixel(x, y);
        if (PositionUsed(x, y, c.mode)) {
          ++used;
          if (x % kColourStride != 0) continue;
          EXPECT_EQ(colour, EscapeCount(MapPosition(x, y, 1))) << c.mode << " " << x << "," << y;
        } else {
          ASSERT_EQ(colour, 0) << "mode " << c.mode << " drew " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(used, c.used) << c.mode;
  }
}

TEST_F(FrameRasterTest, EdgesOfTheRaster) {
  const struct {
    int16_t x, y;
    bool mode1, mode2;
  } kCases[] = {{0, 0, false, true},      {1600, 800, false, true}, {1, 1, true, false},
                {1599, 799, true, false}, {4, 8, false, true},      {1278, 479, false, false},
                {1600, 1, false, false},  {3, 800, false, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(PositionUsed(c.x, c.y, 1), c.mode1) << c.x << "," << c.y;
    EXPECT_EQ(PositionUsed(c.x, c.y, 2), c.mode2) << c.x << "," << c.y;
    EXPECT_TRUE(PositionUsed(c.x, c.y, 0));
  }
}

// RenderFrame maps each column's real part and each row's imaginary part once
// per frame: MapPosition's parts must depend on the column and the row alone.
// (Under an emulator, where the integer rule's divisions of a 32-bit CPU are
// slow, two of the zooms.)
TEST_F(FrameRasterTest, ColumnsAndRowsMapIndependently) {
  constexpr int16_t kZooms[] = {1, 3, 10, 47, 100};
  constexpr int16_t kEmulatedZooms[] = {3, 47};
  for (const int16_t zoom : TESMIROV_UNDER_EMULATOR ? std::span<const int16_t>(kEmulatedZooms)
                                                    : std::span<const int16_t>(kZooms)) {
    std::vector<double> row_im;
    for (int16_t y = 0; y <= kLastRow; ++y) row_im.push_back(MapPosition(0, y, zoom).im);
    for (int16_t x = 0; x <= kLastColumn; ++x) {
      const double column_re = MapPosition(x, 0, zoom).re;
      for (int16_t y = 0; y <= kLastRow; ++y) {
        const Complex c = MapPosition(x, y, zoom);
        ASSERT_TRUE(std::memcmp(&c.re, &column_re, sizeof c.re) == 0 &&
                    std::memcmp(&c.im, &row_im[static_cast<size_t>(y)], sizeof c.im) == 0)
            << "zoom " << zoom << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(FrameRasterTest, CentreReachesTheCapInEveryFrame) {
  for (int16_t zoom : {1, 10, 50, 100}) {
    EXPECT_EQ(EscapeCount(MapPosition(1278, 479, zoom)), 30) << zoom;
  }
}

// At zoom 1 only a small patch around the centre can count more than 1.
TEST_F(FrameRasterTest, ZoomOneIsBlueOutsideThePatch) {
  Open(kColumns, kRows);
  RenderFrame(1, 0);
  for (int16_t x = 0; x <= kLastColumn; ++x) {
    for (int16_t y = 0; y <= kLastRow; ++y) {
      const bool patch = x >= 1151 && x <= 1405 && y >= 384 && y <= 574;
      if (!patch) {
        ASSERT_EQ(GetPixel(x, y), 1) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(GetPixel(1278, 479), 30);
}

// A surface smaller than the raster keeps what fits and loses the rest quietly.
TEST_F(FrameRasterTest, SmallSurfaceKeepsWhatFits) {
  Open(640, 480);
  RenderFrame(10, 2);
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  EXPECT_EQ(GetPixel(0, 0), EscapeCount(MapPosition(0, 0, 10)));
  EXPECT_EQ(GetPixel(636, 476), EscapeCount(MapPosition(636, 476, 10)));
  EXPECT_EQ(GetPixel(637, 476), 0);
  EXPECT_EQ(GetPixel(640, 0), 0);
}

}  // namespace
