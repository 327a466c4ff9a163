// The program's icon: a square of one frame of the zoom, as the window shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "fractal/frame_raster.h"
#include "icon/square_picture.h"

// The square of raster positions the icon shows, in the frame kIconZoom drawn
// at full sampling. c = 0 lies on row 479 of every frame, so the rows from
// kIconTop down to the last row make the tallest square centred on the real
// axis (321 rows on either side). Frame 4 is the deepest frame whose square
// holds the whole set: the positions that reach the cap there span 629 of its
// columns and 415 of its rows (frame 5 would need 786 columns); the columns
// from kIconLeft span c.re from -2.02 to 0.49, around the set's -2 to 0.47.
inline constexpr int16_t kIconZoom = 4;
inline constexpr int16_t kIconSide = 643;
inline constexpr int16_t kIconTop = kLastRow - kIconSide + 1;
inline constexpr int16_t kIconLeft = 761;

// Returns the palette colours that RenderFrame(kIconZoom, full sampling) plots
// on the square's positions, kIconSide by kIconSide, row by row from the top.
std::vector<uint8_t> IconRaster();

// Returns the icon `size` pixels across (1 to kIconSide), from the colours of
// IconRaster: each pixel is opaque, in the mean colour of the positions of the
// square it covers (the integer part of size * p / kIconSide for position p),
// each component rounded to nearest, halves up.
SquarePicture IconPicture(const std::vector<uint8_t>& raster, int size);
