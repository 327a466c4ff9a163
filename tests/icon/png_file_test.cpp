// PNG files as PngFile writes them, read back with zlib's inflater and CRC.
#include "icon/png_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_reader.h"

namespace {

// A picture in which neighbouring pixels differ in every component, alpha
// included, so that a pixel out of place or a component swapped shows.
SquarePicture Pattern(int size) {
  SquarePicture picture{size, {}};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      picture.pixels.push_back({static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 13),
                                static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(255 - x - y)});
    }
  }
  return picture;
}

TEST(PngFileTest, ReadsBackAsThePicture) {
  for (const int size : {1, 2, 37, 256, 300}) {
    const SquarePicture picture = Pattern(size);
    const std::optional<std::string> file = PngFile(picture);
    ASSERT_TRUE(file) << size;
    const PngContents png = ReadPng(*file);
    ASSERT_EQ(png.error, "") << size;
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_TRUE(png.pixels == picture.pixels) << size;
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"})) << size;
  }
}

// The same picture always makes the same bytes: the packages' files do not
// change from one build to the next.
TEST(PngFileTest, SamePictureSameBytes) { EXPECT_EQ(PngFile(Pattern(48)), PngFile(Pattern(48))); }

// The reader finds a damaged file damaged, so that its passing means something.
TEST(PngFileTest, DamageIsFound) {
  const std::string file = *PngFile(Pattern(16));
  const struct {
    size_t at;  // the byte changed
    const char* error;
  } kCases[] = {
      {0, "no PNG signature"},
      {8 + 8 + 2, "the CRC of chunk IHDR is wrong"},  // in the width
      {file.size() - 12 - 6, "the CRC of chunk IDAT is wrong"},
  };
  for (const auto& c : kCases) {
    std::string damaged = file;
    damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x10);
    EXPECT_EQ(ReadPng(damaged).error, c.error) << c.at;
  }
}

}  // namespace
