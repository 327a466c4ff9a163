// Bit-for-bit equality of results: EXPECT_EQ on doubles would accept -0.0 for
// 0.0, and the colours depend on every bit.
#pragma once

#include <cstring>

#include "fractal/escape_time.h"

inline bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool Same(Complex a, Complex b) { return Same(a.re, b.re) && Same(a.im, b.im); }
