// The raster every frame is drawn on: columns 0..kLastColumn, left to right,
// and rows 0..kLastRow, top to bottom. It does not follow the mapping's
// divisors (map_constants.h).
#pragma once

#include <cstdint>

inline constexpr int16_t kLastColumn = 1600;
inline constexpr int16_t kLastRow = 800;
