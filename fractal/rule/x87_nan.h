// What the x87 unit does with NaNs, apart from the arithmetic that never
// meets them: which NaN an operation returns, and the NaN it makes.
#pragma once

#include "fractal/rule/soft_extended.h"

inline constexpr uint64_t kX87QuietBit = uint64_t{1} << 62;

inline bool IsNaN(SoftExtended value) { return value.kind == SoftExtended::Kind::kNaN; }

// An invalid operation (0 * infinity, infinity - infinity, 0 / 0) gives the
// "real indefinite": negative, quiet, no payload.
inline SoftExtended DefaultNaN() {
  return {uint64_t{1} << 63 | kX87QuietBit, 0, true, SoftExtended::Kind::kNaN};
}

// The result of an operation with a NaN operand: that NaN, made quiet. Of two
// NaNs the one with the larger significand wins and, with equal
// significands, the positive one. The sign is the operand's own: a
// subtraction does not flip the sign of a NaN it subtracts. Operands are
// quiet: a signalling NaN is quieted as it is loaded (SoftFromDouble), as
// the x87 unit's loads do; arithmetic never makes one.
inline SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) {
  SoftExtended winner;
  if (IsNaN(a) && IsNaN(b)) {
    const uint64_t a_sig = a.sig | kX87QuietBit;
    const uint64_t b_sig = b.sig | kX87QuietBit;
    winner = a_sig > b_sig || (a_sig == b_sig && !a.negative) ? a : b;
  } else {
    winner = IsNaN(a) ? a : b;
  }
  winner.sig |= kX87QuietBit;
  return winner;
}
