// The VGA default palette, built the way the hardware tables lay it out.
#include "platform/graph/palette.h"

#include <array>

namespace {

using Palette = std::array<Rgb, 256>;

// 6-bit component values.
constexpr uint8_t kEga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};

constexpr uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// Each ring of 24 hues walks blue, magenta, red, yellow, green, cyan and back,
// between a low and a high component with three steps in between.
struct Ring {
  uint8_t low, step1, step2, step3, high;
};
constexpr Ring kRings[9] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};

constexpr Rgb Scaled(uint8_t r, uint8_t g, uint8_t b) {
  return Rgb{static_cast<uint8_t>(r * 4), static_cast<uint8_t>(g * 4), static_cast<uint8_t>(b * 4)};
}

constexpr Palette BuildPalette() {
  Palette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = Scaled(kEga[i][0], kEga[i][1], kEga[i][2]);
  for (int i = 0; i < 16; ++i) palette[16 + i] = Scaled(kGrey[i], kGrey[i], kGrey[i]);
  int index = 32;
  for (const Ring& ring : kRings) {
    const uint8_t l = ring.low, a = ring.step1, b = ring.step2, c = ring.step3, h = ring.high;
    const uint8_t hues[24][3] = {{l, l, h}, {a, l, h}, {b, l, h}, {c, l, h}, {h, l, h}, {h, l, c},
                                 {h, l, b}, {h, l, a}, {h, l, l}, {h, a, l}, {h, b, l}, {h, c, l},
                                 {h, h, l}, {c, h, l}, {b, h, l}, {a, h, l}, {l, h, l}, {l, h, a},
                                 {l, h, b}, {l, h, c}, {l, h, h}, {l, c, h}, {l, b, h}, {l, a, h}};
    for (const auto& hue : hues) palette[index++] = Scaled(hue[0], hue[1], hue[2]);
  }
  // Entries 248..255 stay black.
  return palette;
}

constexpr Palette kPalette = BuildPalette();

}  // namespace

Rgb PaletteColour(uint8_t index) { return kPalette[index]; }
