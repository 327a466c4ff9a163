// One squaring step and one squared modulus in this build's statement of the
// rounding rule (rule.h), for IterateOrbit, EscapeCount and the evaluators'
// rare steps outside their own arithmetic.
#pragma once

#include "fractal/mandelbrot.h"
#include "fractal/rule.h"

#if TESMIROV_X87_RULE
#include "fractal/x87_step.h"

inline Complex OrbitStep(Complex z, Complex c) { return X87OrbitStep(z, c); }
inline double SquaredModulus(Complex z) { return X87SquaredModulus(z); }
#else
#include "fractal/soft_step.h"

inline Complex OrbitStep(Complex z, Complex c) { return SoftOrbitStep(z, c); }
inline double SquaredModulus(Complex z) { return SoftSquaredModulus(z); }
#endif
