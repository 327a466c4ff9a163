// .ico files as IcoFile writes them, read back field by field as Windows
// reads them (the directory, then each image: a bitmap or a PNG file).
#include "icon/ico_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"

namespace {

uint32_t LittleEndian(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

SquarePicture Pattern(int size) {
  SquarePicture picture{size, {}};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      picture.pixels.push_back({static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3 + x),
                                static_cast<uint8_t>(x + 2 * y), static_cast<uint8_t>(x * y)});
    }
  }
  return picture;
}

// Checks a bitmap image of the picture: a BITMAPINFOHEADER of its size (the
// height counting the mask too), 32 bits a pixel, uncompressed; the colour
// rows bottom-up as B, G, R, A; then a mask of zeros, one bit a pixel, rows
// padded to 32 bits.
void ExpectBitmap(const std::string& image, const SquarePicture& picture) {
  const auto size = static_cast<uint32_t>(picture.size);
  const uint32_t mask_row = (size + 31) / 32 * 4;
  ASSERT_EQ(image.size(), 40 + size * size * 4 + mask_row * size);
  EXPECT_EQ(LittleEndian(image, 0, 4), 40u);
  EXPECT_EQ(LittleEndian(image, 4, 4), size);
  EXPECT_EQ(LittleEndian(image, 8, 4), 2 * size);
  EXPECT_EQ(LittleEndian(image, 12, 2), 1u);
  EXPECT_EQ(LittleEndian(image, 14, 2), 32u);
  EXPECT_EQ(LittleEndian(image, 16, 4), 0u);
  long wrong = 0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const size_t at = 40 + ((size - 1 - y) * size + x) * 4;
      const Rgba got{static_cast<uint8_t>(image[at + 2]), static_cast<uint8_t>(image[at + 1]),
                     static_cast<uint8_t>(image[at]), static_cast<uint8_t>(image[at + 3])};
      if (got != picture.pixels[y * size + x]) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels out of place";
  EXPECT_EQ(image.find_first_not_of('\0', 40 + size * size * 4), std::string::npos) << "mask";
}

TEST(IcoFileTest, HoldsEachPictureAsWindowsReadsIt) {
  std::vector<SquarePicture> pictures;
  for (const int size : kWindowsIconSizes) pictures.push_back(Pattern(size));
  const std::optional<std::string> file = IcoFile(pictures);
  ASSERT_TRUE(file);
  ASSERT_GE(file->size(), 6 + 16 * pictures.size());
  EXPECT_EQ(LittleEndian(*file, 0, 2), 0u);  // reserved
  EXPECT_EQ(LittleEndian(*file, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(LittleEndian(*file, 4, 2), pictures.size());
  size_t next = 6 + 16 * pictures.size();  // the images follow the directory, in order
  for (size_t i = 0; i < pictures.size(); ++i) {
    const SquarePicture& picture = pictures[i];
    const size_t entry = 6 + 16 * i;
    const uint32_t stored_size = picture.size == 256 ? 0 : static_cast<uint32_t>(picture.size);
    EXPECT_EQ(LittleEndian(*file, entry, 1), stored_size) << picture.size;
    EXPECT_EQ(LittleEndian(*file, entry + 1, 1), stored_size) << picture.size;
    EXPECT_EQ(LittleEndian(*file, entry + 2, 2), 0u) << picture.size;   // no palette
    EXPECT_EQ(LittleEndian(*file, entry + 4, 2), 1u) << picture.size;   // planes
    EXPECT_EQ(LittleEndian(*file, entry + 6, 2), 32u) << picture.size;  // bits a pixel
    const uint32_t length = LittleEndian(*file, entry + 8, 4);
    ASSERT_EQ(LittleEndian(*file, entry + 12, 4), next) << picture.size;
    ASSERT_LE(next + length, file->size()) << picture.size;
    const std::string image = file->substr(next, length);
    next += length;
    if (picture.size == 256) {
      const PngContents png = ReadPng(image);
      ASSERT_EQ(png.error, "");
      EXPECT_EQ(png.width, 256);
      EXPECT_TRUE(png.pixels == picture.pixels);
    } else {
      SCOPED_TRACE(picture.size);
      ExpectBitmap(image, picture);
    }
  }
  EXPECT_EQ(next, file->size());
}

}  // namespace
