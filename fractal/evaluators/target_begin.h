// Opens the region of a unit's vector code: every function defined from here
// to target_end.h is given the target attribute TESMIROV_TARGET names (such
// as "avx512f,avx512dq"), while the unit itself is compiled for the
// baseline. So the inline and template functions of the headers included
// before it are compiled for the baseline, and the copy of one that the
// linker keeps for every caller runs on any CPU
// (tests/weak_vector_code_check.sh). Where TESMIROV_TARGET is not defined
// the vector unit is part of the baseline (NEON on 64-bit ARM) and the
// region changes nothing. No #pragma once: a unit may hold several regions.
#if defined(TESMIROV_TARGET_OPEN)
#error "target_begin.h twice without target_end.h between them"
#endif
#define TESMIROV_TARGET_OPEN 1

#if defined(TESMIROV_TARGET)
#define TESMIROV_TARGET_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target(TESMIROV_TARGET))), apply_to = function)
#else
// GCC's pragma takes a string, not a macro: stringified through _Pragma.
#define TESMIROV_GCC_TARGET(units) TESMIROV_TARGET_PRAGMA(GCC target(units))
#pragma GCC push_options
TESMIROV_GCC_TARGET(TESMIROV_TARGET)
#endif
#endif
