// Closes the region that target_begin.h opened.
#if !defined(TESMIROV_TARGET_OPEN)
#error "target_end.h without target_begin.h"
#endif
#undef TESMIROV_TARGET_OPEN

#if defined(TESMIROV_TARGET)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#undef TESMIROV_GCC_TARGET
#endif
#undef TESMIROV_TARGET_PRAGMA
#undef TESMIROV_TARGET
#endif
