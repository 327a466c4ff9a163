// The icon's picture: the frame RenderFrame draws, and its pixels at every
// size the means of the positions they cover.
#include "icon/icon_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fractal/frame_raster.h"
#include "platform/graph/graph.h"
#include "platform/graph/palette.h"

namespace {

const std::vector<uint8_t>& Raster() {
  static const std::vector<uint8_t> raster = IconRaster();
  return raster;
}

uint8_t RasterAt(size_t column, size_t row) { return Raster()[row * kIconSide + column]; }

// The square, as RenderFrame plots it onto an in-memory surface of the
// raster's size. Under qemu-user a full frame takes many seconds; the native
// builds compare it.
TEST(IconPictureTest, RasterIsWhatRenderFramePlots) {
  if (TESMIROV_UNDER_EMULATOR) GTEST_SKIP() << "a full frame under an emulator";
  ASSERT_EQ(Raster().size(), static_cast<size_t>(kIconSide) * kIconSide);
  UseMemoryGraph(kLastColumn + 1, kLastRow + 1);
  int16_t driver = kDetect, mode = 0;
  InitGraph(driver, mode, "");
  RenderFrame(kIconZoom, 0);
  long differences = 0;
  for (int row = 0; row < kIconSide; ++row) {
    for (int column = 0; column < kIconSide; ++column) {
      const uint16_t plotted =
          GetPixel(static_cast<int16_t>(kIconLeft + column), static_cast<int16_t>(kIconTop + row));
      if (plotted != RasterAt(column, row) && differences++ == 0) {
        ADD_FAILURE() << "position (" << kIconLeft + column << ", " << kIconTop + row
                      << ") was plotted in colour " << plotted << ", the icon has "
                      << int{RasterAt(column, row)};
      }
    }
  }
  CloseGraph();
  EXPECT_EQ(differences, 0);
}

// The square holds the whole set with a margin: every count from 1 (far
// outside) to the cap (its middle), and no position on its edges in the set.
TEST(IconPictureTest, SquareHoldsTheWholeSet) {
  std::vector<bool> seen(kIterationCap + 1);
  for (const uint8_t count : Raster()) seen.at(count) = true;
  for (int count = 1; count <= kIterationCap; ++count) EXPECT_TRUE(seen[count]) << count;
  EXPECT_EQ(RasterAt(kIconSide / 2, kIconSide / 2), kIterationCap);
  constexpr size_t kLast = kIconSide - 1;
  for (size_t i = 0; i < kIconSide; ++i) {
    EXPECT_LT(RasterAt(i, 0), kIterationCap) << "top, " << i;
    EXPECT_LT(RasterAt(i, kLast), kIterationCap) << "bottom, " << i;
    EXPECT_LT(RasterAt(0, i), kIterationCap) << "left, " << i;
    EXPECT_LT(RasterAt(kLast, i), kIterationCap) << "right, " << i;
  }
}

// At every size each pixel is opaque and in the colour of the positions it
// covers where they all have one, and otherwise within the range of their
// colours, component by component; at the square's own size each pixel is its
// position's colour.
TEST(IconPictureTest, PixelsAreTheColoursTheyCover) {
  for (const int size : {1, 16, 48, 256, kIconSide - 1, static_cast<int>(kIconSide)}) {
    const SquarePicture picture = IconPicture(Raster(), size);
    ASSERT_EQ(picture.size, size);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(size) * size) << size;
    long wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const Rgba pixel = picture.pixels[static_cast<size_t>(y) * size + x];
        Rgba low{255, 255, 255, 255}, high{0, 0, 0, 255};
        const size_t column_end = static_cast<size_t>(x + 1) * kIconSide / size;
        const size_t row_end = static_cast<size_t>(y + 1) * kIconSide / size;
        for (size_t row = static_cast<size_t>(y) * kIconSide / size; row < row_end; ++row) {
          for (size_t column = static_cast<size_t>(x) * kIconSide / size; column < column_end;
               ++column) {
            const Rgb colour = PaletteColour(RasterAt(column, row));
            low = {std::min(low.r, colour.r), std::min(low.g, colour.g), std::min(low.b, colour.b),
                   255};
            high = {std::max(high.r, colour.r), std::max(high.g, colour.g),
                    std::max(high.b, colour.b), 255};
          }
        }
        const bool within = pixel.a == 255 && low.r <= pixel.r && pixel.r <= high.r &&
                            low.g <= pixel.g && pixel.g <= high.g && low.b <= pixel.b &&
                            pixel.b <= high.b && (low != high || pixel == low);
        if (!within && wrong++ == 0) {
          ADD_FAILURE() << "size " << size << ", pixel (" << x << ", " << y << ") is "
                        << int{pixel.r} << "," << int{pixel.g} << "," << int{pixel.b} << ","
                        << int{pixel.a};
        }
      }
    }
    EXPECT_EQ(wrong, 0) << size;
  }
}

// Where the positions differ the pixel is their mean, rounded: a pixel of the
// whole square at size 1.
TEST(IconPictureTest, OnePixelIsTheMeanOfTheSquare) {
  uint64_t sum[3] = {};
  for (const uint8_t colour : Raster()) {
    sum[0] += PaletteColour(colour).r;
    sum[1] += PaletteColour(colour).g;
    sum[2] += PaletteColour(colour).b;
  }
  const uint64_t count = Raster().size();
  const SquarePicture picture = IconPicture(Raster(), 1);
  ASSERT_EQ(picture.pixels.size(), 1u);
  EXPECT_EQ(picture.pixels[0].r, (sum[0] + count / 2) / count);
  EXPECT_EQ(picture.pixels[0].g, (sum[1] + count / 2) / count);
  EXPECT_EQ(picture.pixels[0].b, (sum[2] + count / 2) / count);
  EXPECT_EQ(picture.pixels[0].a, 255);
}

}  // namespace
