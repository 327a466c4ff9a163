// Comparing what the screen shows with the frame it should show, pixel for
// pixel, and saying where they differ.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/graph/palette.h"

struct ScreenDifference {
  long pixels = 0;    // how many differ
  std::string first;  // the first of them, row by row: where, what it shows, what it should
  // "" when none differs, else the first difference and how many more.
  std::string Text() const {
    return pixels == 0 ? "" : first + " and " + std::to_string(pixels - 1) + " more";
  }
};

// Compares rows `first_row` to `height` - 1 of a frame `width` pixels wide:
// shown(x, y) is what the screen shows at the frame's (x, y), and
// expected(x, y) what it should, an Rgb or a palette colour (an integer).
// Inlined: the display tests call it on whole screens, again and again until
// they agree.
template <typename Shown, typename Expected>
ScreenDifference CompareScreen(int width, int height, Shown shown, Expected expected,
                               int first_row = 0) {
  ScreenDifference difference;
  for (int y = first_row; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto want = expected(x, y);
      constexpr bool kColour = !std::is_same_v<std::remove_cv_t<decltype(want)>, Rgb>;
      const Rgb want_rgb = [&] {
        if constexpr (kColour)
          return PaletteColour(static_cast<uint8_t>(want));
        else
          return want;
      }();
      const Rgb got = shown(x, y);
      if (got == want_rgb) continue;
      if (difference.pixels++ != 0) continue;
      difference.first = "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " +
                         std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                         std::to_string(got.b) + " for ";
      if constexpr (kColour)
        difference.first += "colour " + std::to_string(want);
      else
        difference.first +=
            std::to_string(want.r) + "," + std::to_string(want.g) + "," + std::to_string(want.b);
    }
  }
  return difference;
}

// The same for `screen`, read back `width` by `height` pixels row by row:
// CompareScreen's Text(), or "screen not readable" where the read-back has
// another size.
template <typename Expected>
std::string ScreenDifferenceText(const std::vector<Rgb>& screen, int width, int height,
                                 Expected expected) {
  if (screen.size() != static_cast<size_t>(width) * height) return "screen not readable";
  return CompareScreen(
             width, height,
             [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x]; }, expected)
      .Text();
}
