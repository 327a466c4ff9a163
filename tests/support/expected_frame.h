// A frame as the program draws it, for comparing with what a window shows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graph/palette.h"

// Frame `zoom` in sampling mode 2, drawn onto a black in-memory surface of the
// raster's size, as colours row by row.
std::vector<Rgb> ExpectedFrame(int16_t zoom);
