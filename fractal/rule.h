// Which statement of the rounding rule this build computes with, decided by
// the target: the x87 unit's own arithmetic where long double is its 80-bit
// format, the integer arithmetic of soft_extended.h everywhere else (64-bit
// ARM, whose long double is binary128, or compilers whose long double is a
// double).
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
#define TESMIROV_X87_RULE 1
#else
#define TESMIROV_X87_RULE 0
#endif
