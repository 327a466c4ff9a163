// The icon built into tesmirov.exe, loaded as Windows loads it for Explorer,
// the taskbar and the title bars: the executable's first icon group, at each
// size it holds, is the picture the program's raster draws.
#include <gtest/gtest.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <cstdint>
#include <vector>

#include "icon/ico_file.h"
#include "icon/icon_picture.h"

namespace {

// What Explorer counts: one icon, the program's.
TEST(IconResourceTest, ExecutableHasOneIcon) {
  EXPECT_EQ(ExtractIconExA(TESMIROV_BINARY, -1, nullptr, nullptr, 0), 1u);
}

TEST(IconResourceTest, EachSizeIsTheDrawnPicture) {
  const HMODULE module = LoadLibraryExA(TESMIROV_BINARY, nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  const std::vector<uint8_t> raster = IconRaster();
  const HDC screen = GetDC(nullptr);
  for (const int size : kWindowsIconSizes) {
    const auto icon = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size << ": error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;  // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> bits(static_cast<size_t>(size) * size);
    EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, size, bits.data(), &format, DIB_RGB_COLORS), size)
        << size;
    const SquarePicture picture = IconPicture(raster, size);
    long wrong = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
      const Rgba want = picture.pixels[i];
      const RGBQUAD got = bits[i];
      if (got.rgbRed != want.r || got.rgbGreen != want.g || got.rgbBlue != want.b) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << bits.size() << " pixels at size " << size;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  ReleaseDC(nullptr, screen);
  FreeLibrary(module);
}

}  // namespace
