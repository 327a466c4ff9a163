// Where a raster position lies in the plane.
#pragma once

#include <cstdint>

#include "fractal/escape_time.h"

// Returns the point c of the frame with the given zoom (1..100) that the raster
// position (x, y) shows. (1278, 479) is c = 0 in every frame.
Complex MapPosition(int16_t x, int16_t y, int16_t zoom);
