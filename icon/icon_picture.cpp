// The program's icon, computed as RenderFrame computes a frame.
#include "icon/icon_picture.h"

#include <array>

#include "fractal/escape_counts.h"
#include "fractal/map_position.h"
#include "platform/graph/palette.h"

std::vector<uint8_t> IconRaster() {
  // Column by column, as RenderFrame counts them (the evaluators take a
  // column's points at a time); the colour index of a count is the count.
  constexpr size_t kSide = kIconSide;
  std::vector<uint8_t> raster(kSide * kSide);
  std::array<Complex, kSide> points;
  std::array<int16_t, kSide> counts;
  for (size_t column = 0; column < kSide; ++column) {
    for (size_t row = 0; row < kSide; ++row) {
      points[row] = MapPosition(static_cast<int16_t>(kIconLeft + column),
                                static_cast<int16_t>(kIconTop + row), kIconZoom);
    }
    EscapeCounts(points, counts);
    for (size_t row = 0; row < kSide; ++row) {
      raster[row * kSide + column] = static_cast<uint8_t>(counts[row]);
    }
  }
  return raster;
}

namespace {

// The first raster position that pixel `i` of an icon `size` pixels across
// covers; pixel i covers the positions from First(i) up to First(i + 1).
size_t First(int i, int size) { return static_cast<size_t>(i) * kIconSide / size; }

uint8_t Mean(uint32_t sum, uint32_t count) {
  return static_cast<uint8_t>((sum + count / 2) / count);
}

}  // namespace

SquarePicture IconPicture(const std::vector<uint8_t>& raster, int size) {
  SquarePicture picture{size, {}};
  picture.pixels.reserve(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::array<uint32_t, 3> sum{};
      uint32_t count = 0;
      for (size_t row = First(y, size); row < First(y + 1, size); ++row) {
        for (size_t column = First(x, size); column < First(x + 1, size); ++column) {
          const Rgb colour = PaletteColour(raster[row * static_cast<size_t>(kIconSide) + column]);
          sum[0] += colour.r;
          sum[1] += colour.g;
          sum[2] += colour.b;
          ++count;
        }
      }
      picture.pixels.push_back(
          {Mean(sum[0], count), Mean(sum[1], count), Mean(sum[2], count), 255});
    }
  }
  return picture;
}
