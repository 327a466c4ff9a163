// The extended-precision type the rounding rule needs, and a refusal to build
// where the compiler cannot provide it.
#pragma once

#include <limits>

#if defined(__FAST_MATH__)
#error "The fractal arithmetic must not be built with -ffast-math: it changes the colours."
#endif

// On x86 this is the x87 80-bit format.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double has no 64-bit significand on this target: the escape counts "
              "would differ from the exact ones, so this build is refused.");

// Promotes a double so that whatever it is combined with is computed in
// extended precision: a product of two doubles would be rounded to double.
inline Extended X(double value) { return static_cast<Extended>(value); }
