// The constants of MapPosition. The divisors are those of a 640 x 480 screen,
// although the raster is 1601 x 801: the zoom centre and the aspect of the
// picture follow from them.
#pragma once

inline constexpr double kColumnDivisor = 639.0;
inline constexpr double kColumnOffset = 2.0;
inline constexpr double kRowDivisor = 479.0;
inline constexpr double kRowOffset = 1.0;
// Held at 64 bits where it is used: 10 is exact in every format.
inline constexpr double kZoomDivisor = 10.0;
