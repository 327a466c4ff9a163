// The vector units' control word on 32-bit x86, whose baseline (i686) may
// have no SSE: reached only where the CPU has it.
#include <xmmintrin.h>

#include "fractal/precision.h"

// Built with SSE at the baseline, precision.h reaches the control word itself.
#if !defined(__SSE__)
bool HasSseControlWord() {
  static const bool kHasSse = __builtin_cpu_supports("sse");
  return kHasSse;
}

__attribute__((target("sse"))) unsigned SseControlWord() { return _mm_getcsr(); }

__attribute__((target("sse"))) void SetSseControlWord(unsigned word) { _mm_setcsr(word); }
#endif
