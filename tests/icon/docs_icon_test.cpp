// The icon the documentation shows, docs/icon.png, is the picture the
// build draws at 256 pixels. Where the picture changes on purpose, copy the
// build's icon/hicolor/256x256/apps/ PNG over it.
#include <gtest/gtest.h>

#include <string>

#include "icon/icon_picture.h"
#include "tests/support/png_reader.h"

namespace {

TEST(DocsIconTest, IsTheDrawnPicture) {
  const PngContents png = ReadPng(FileBytes(TESMIROV_SOURCE_DIR "/docs/icon.png"));
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 256);
  EXPECT_TRUE(png.pixels == IconPicture(IconRaster(), 256).pixels);
}

}  // namespace
