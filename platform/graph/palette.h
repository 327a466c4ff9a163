// The standard VGA default 256-colour palette, 6-bit components scaled by 4.
#pragma once

#include <cstdint>

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  friend bool operator==(Rgb, Rgb) = default;
};

// Returns the colour of palette entry `index`. Entries 0..15 are the EGA
// colours, 16..31 a grey ramp, 32..247 nine rings of 24 hues, 248..255 black.
Rgb PaletteColour(uint8_t index);
