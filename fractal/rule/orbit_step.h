// One squaring step and one squared modulus in this build's statement of the
// rounding rule (chosen in fractal/CMakeLists.txt), for IterateOrbit, EscapeCount and the
// evaluators' rare steps outside their own arithmetic.
#pragma once

#include "fractal/escape_time.h"

// fractal/CMakeLists.txt chooses the rule for the target's processor.
#if !defined(TESMIROV_X87_RULE)
#error "TESMIROV_X87_RULE is set by the fractal target: build through CMake."
#endif

#if TESMIROV_X87_RULE
#include "fractal/rule/x87_step.h"

inline Complex OrbitStep(Complex z, Complex c) { return X87OrbitStep(z, c); }
inline double SquaredModulus(Complex z) { return X87SquaredModulus(z); }
#else
#include "fractal/rule/soft_step.h"

inline Complex OrbitStep(Complex z, Complex c) { return SoftOrbitStep(z, c); }
inline double SquaredModulus(Complex z) { return SoftSquaredModulus(z); }
#endif
