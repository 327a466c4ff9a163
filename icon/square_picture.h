// A square picture in 8-bit RGBA, as the icon files hold it.
#pragma once

#include <cstdint>
#include <vector>

struct Rgba {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;
  friend bool operator==(Rgba, Rgba) = default;
};

// `size` pixels across and down; `pixels` holds size * size of them, row by
// row from the top.
struct SquarePicture {
  int size = 0;
  std::vector<Rgba> pixels;
};
