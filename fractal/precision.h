// The floating-point unit's settings, as the rounding rule needs them.
//
// The rule holds only with rounding to nearest (and, on the x87 unit, a 64-bit
// significand; on the vector units, subnormals kept), and the caller's
// settings are not to be trusted: Windows programs commonly run at 53-bit x87
// precision, and a library or a test may change the control words. So every
// entry point of the fractal arithmetic makes sure of them before it computes
// anything; the settings last for the calling thread.
#pragma once

#include <cstdint>

// fractal/CMakeLists.txt chooses the rule for the target's processor.
#if !defined(TESMIROV_X87_RULE)
#error "TESMIROV_X87_RULE is set by the fractal target: build through CMake."
#endif

#if TESMIROV_X87_RULE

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

// The vector units' rounding (MXCSR): the vector evaluators round to nearest
// except where they name another mode, and need subnormals kept as they are.
// The fields of rounding control, flush-to-zero and denormals-are-zero.
inline constexpr unsigned kSseRoundingAndFlush = 0x6000 | 0x8000 | 0x0040;

#if defined(__SSE__)
#include <xmmintrin.h>

inline bool HasSseControlWord() { return true; }
inline unsigned SseControlWord() { return _mm_getcsr(); }
inline void SetSseControlWord(unsigned word) { _mm_setcsr(word); }
#else
// 32-bit x86 at its baseline (i686) may have no SSE, and so no MXCSR: there
// these look for it at run time, and reach it from a unit of their own
// (precision_sse.cpp), so that no inline function holds SSE instructions.
bool HasSseControlWord();
// Both only where HasSseControlWord().
unsigned SseControlWord();
void SetSseControlWord(unsigned word);
#endif

// Sets 64-bit precision and rounding to nearest on the calling thread's x87
// unit, and rounding to nearest with subnormals kept on its vector units,
// leaving the exception masks as they are. Costs two stores and two compares
// when they are set already.
inline void EnsureRoundingRule() {
  const uint16_t word = X87ControlWord();
  const uint16_t wanted =
      static_cast<uint16_t>((word & ~kX87PrecisionAndRounding) | kX87ExtendedNearest);
  if (word != wanted) SetX87ControlWord(wanted);
  if (!HasSseControlWord()) return;
  const unsigned csr = SseControlWord();
  if ((csr & kSseRoundingAndFlush) != 0) SetSseControlWord(csr & ~kSseRoundingAndFlush);
}

#elif defined(__aarch64__)

// FPCR fields: rounding mode (bits 22-23, 0 for nearest, ties to even) and
// flush-to-zero (bit 24), for the scalar and the vector units alike. The
// FMA evaluator's error-free transformations are exact only with both
// clear; the integer rule does not care.
inline constexpr uint64_t kFpcrRoundingAndFlush = uint64_t{3} << 22 | uint64_t{1} << 24;

inline uint64_t Fpcr() {
  uint64_t word;
  __asm__ volatile("mrs %0, fpcr" : "=r"(word));
  return word;
}

inline void SetFpcr(uint64_t word) { __asm__ volatile("msr fpcr, %0" : : "r"(word) : "memory"); }

// Sets rounding to nearest and clears flush-to-zero, leaving the rest.
inline void EnsureRoundingRule() {
  const uint64_t word = Fpcr();
  if ((word & kFpcrRoundingAndFlush) != 0) SetFpcr(word & ~kFpcrRoundingAndFlush);
}

#elif defined(__powerpc64__)

// FPSCR fields: rounding (RN, the two lowest bits, 0 for nearest, ties to
// even) and non-IEEE mode (NI, the bit above them), which may flush
// subnormals to zero, for the scalar and the vector units alike. The FMA
// evaluator's error-free transformations are exact only with all clear; the
// integer rule does not care.
inline constexpr uint64_t kFpscrRoundingAndFlush = 0x7;

inline uint64_t Fpscr() { return __builtin_bit_cast(uint64_t, __builtin_mffs()); }

// Writes the FPSCR's fields 0-7 (its low 32 bits).
inline void SetFpscr(uint64_t word) { __builtin_mtfsf(0xff, __builtin_bit_cast(double, word)); }

// Sets rounding to nearest and clears non-IEEE mode, leaving the rest.
inline void EnsureRoundingRule() {
  const uint64_t word = Fpscr();
  if ((word & kFpscrRoundingAndFlush) != 0) SetFpscr(word & ~kFpscrRoundingAndFlush);
}

#else
#include <cfenv>

// Elsewhere only the standard's rounding mode can be checked.
inline void EnsureRoundingRule() {
  if (std::fegetround() != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}
#endif
