// The x87 unit's precision and rounding, as the rounding rule needs them.
//
// The rule holds only with a 64-bit significand and rounding to nearest, and
// the caller's settings are not to be trusted: Windows programs commonly run
// at 53-bit precision, and a library or a test may change the control word.
// So every entry point of the fractal arithmetic calls EnsureExtendedPrecision
// before it computes anything; the setting lasts for the calling thread.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "The fractal arithmetic needs the x87 unit."
#endif

// Control word fields: precision control (bits 8-9, 3 for a 64-bit
// significand) and rounding control (bits 10-11, 0 for nearest, ties to even).
inline constexpr uint16_t kX87PrecisionAndRounding = 0x0F00;
inline constexpr uint16_t kX87ExtendedNearest = 0x0300;

inline uint16_t X87ControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

inline void SetX87ControlWord(uint16_t word) {
  __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}

// Sets 64-bit precision and rounding to nearest on the calling thread's x87
// unit, leaving the exception masks as they are. Costs one store and a compare
// when they are set already.
inline void EnsureExtendedPrecision() {
  const uint16_t word = X87ControlWord();
  const uint16_t wanted =
      static_cast<uint16_t>((word & ~kX87PrecisionAndRounding) | kX87ExtendedNearest);
  if (word != wanted) SetX87ControlWord(wanted);
}

// The vector units' rounding (MXCSR): the AVX-512 evaluator rounds to nearest
// except where it names another mode, and needs subnormals kept as they are.
// Sets rounding to nearest and clears flush-to-zero and denormals-are-zero,
// leaving the exception masks as they are.
inline constexpr unsigned kSseRoundingAndFlush = 0x6000 | 0x8000 | 0x0040;

inline void EnsureSseNearest() {
  const unsigned word = _mm_getcsr();
  if ((word & kSseRoundingAndFlush) != 0) _mm_setcsr(word & ~kSseRoundingAndFlush);
}
