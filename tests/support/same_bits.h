// Bit-for-bit equality of results: EXPECT_EQ on doubles would accept -0.0 for
// 0.0, and the colours depend on every bit.
#pragma once

#include <cstdint>

#include "fractal/escape_time.h"

inline uint64_t Bits(double value) { return __builtin_bit_cast(uint64_t, value); }
inline bool Same(double a, double b) { return Bits(a) == Bits(b); }
inline bool Same(Complex a, Complex b) { return Same(a.re, b.re) && Same(a.im, b.im); }
