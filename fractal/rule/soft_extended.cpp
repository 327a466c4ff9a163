// The x87 unit's arithmetic in integers: the exact result of each operation
// in 128 bits (plus a sticky bit for what falls off the end), then one
// rounding, in RoundAndPack, to the 64-bit significand.
#include "fractal/rule/soft_extended.h"

#include <bit>
#include <utility>

#include "fractal/rule/uint128.h"
#include "fractal/rule/x87_nan.h"

namespace {

using Kind = SoftExtended::Kind;

constexpr uint64_t kTopBit = uint64_t{1} << 63;

SoftExtended Zero(bool negative) { return {0, 0, negative, Kind::kFinite}; }
SoftExtended Infinity(bool negative) { return {kTopBit, 0, negative, Kind::kInfinity}; }
bool IsZero(SoftExtended value) { return value.kind == Kind::kFinite && value.sig == 0; }
bool IsInfinity(SoftExtended value) { return value.kind == Kind::kInfinity; }

// The rounding rule, stated once: the value (wide + sticky) * 2^exp, where
// sticky stands for a nonzero remainder below wide's last bit, rounded to a
// 64-bit significand, to nearest with ties to even. wide is nonzero.
SoftExtended RoundAndPack(bool negative, Uint128 wide, int32_t exp, bool sticky) {
  const int shift = CountLeadingZeros(wide);
  wide <<= shift;
  exp -= shift;
  auto sig = static_cast<uint64_t>(wide >> 64);
  const auto rest = static_cast<uint64_t>(wide);
  const bool up = rest > kTopBit || (rest == kTopBit && (sticky || (sig & 1) != 0));
  exp += 64;
  if (up && ++sig == 0) {  // carried out of the significand: 2^64
    sig = kTopBit;
    ++exp;
  }
  return {sig, exp, negative, Kind::kFinite};
}

// sig rounded to a multiple of 2^shift, to nearest with ties to even, in
// units of 2^shift; shift >= 1.
uint64_t RoundedShift(uint64_t sig, int shift) {
  if (shift > 64) return 0;  // below half a unit
  const uint64_t half = uint64_t{1} << (shift - 1);
  const uint64_t rest = shift == 64 ? sig : sig & ((half << 1) - 1);
  uint64_t kept = shift == 64 ? 0 : sig >> shift;
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept;
}

}  // namespace

SoftExtended SoftFromDouble(double value) {
  const auto bits = __builtin_bit_cast(uint64_t, value);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int32_t>(bits >> 52 & 0x7ff);
  const uint64_t fraction = bits & 0xfffffffffffff;
  if (field == 0x7ff) {
    if (fraction == 0) return Infinity(negative);
    return {kTopBit | kX87QuietBit | fraction << 11, 0, negative, Kind::kNaN};
  }
  if (field == 0) {
    if (fraction == 0) return Zero(negative);
    const int shift = std::countl_zero(fraction);  // subnormal: normalise
    return {fraction << shift, -1074 - shift, negative, Kind::kFinite};
  }
  return {(uint64_t{1} << 52 | fraction) << 11, field - 1075 - 11, negative, Kind::kFinite};
}

double SoftToDouble(SoftExtended value) {
  const uint64_t sign = uint64_t{value.negative} << 63;
  if (IsNaN(value)) {
    return __builtin_bit_cast(double,
                              sign | uint64_t{0x7ff} << 52 | (value.sig >> 11 & 0xfffffffffffff));
  }
  if (IsInfinity(value)) return __builtin_bit_cast(double, sign | uint64_t{0x7ff} << 52);
  if (value.sig == 0) return __builtin_bit_cast(double, sign);
  const int32_t binade = value.exp + 63;
  if (binade < -1022) {
    // A subnormal: one rounding straight onto the grid 2^-1074. A carry into
    // 2^52 is the smallest normal, and its bits say so as they stand.
    return __builtin_bit_cast(double, sign | RoundedShift(value.sig, -1074 - value.exp));
  }
  uint64_t kept = RoundedShift(value.sig, 11);
  int32_t field = binade + 1023;
  if (kept == uint64_t{1} << 53) {
    kept >>= 1;
    ++field;
  }
  if (field >= 0x7ff) return __builtin_bit_cast(double, sign | uint64_t{0x7ff} << 52);
  return __builtin_bit_cast(double, sign | uint64_t(field) << 52 | (kept & 0xfffffffffffff));
}

SoftExtended SoftMultiply(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool negative = a.negative != b.negative;
  if (IsInfinity(a) || IsInfinity(b)) {
    return IsZero(a) || IsZero(b) ? DefaultNaN() : Infinity(negative);
  }
  if (IsZero(a) || IsZero(b)) return Zero(negative);
  return RoundAndPack(negative, Uint128{a.sig} * b.sig, a.exp + b.exp, false);
}

SoftExtended SoftAdd(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  if (IsInfinity(a) || IsInfinity(b)) {
    if (IsInfinity(a) && IsInfinity(b) && a.negative != b.negative) return DefaultNaN();
    return IsInfinity(a) ? a : b;
  }
  if (IsZero(a) && IsZero(b)) return Zero(a.negative && b.negative);
  if (IsZero(a)) return b;
  if (IsZero(b)) return a;
  // Significands at bits 126..63: room for a carry above, and 63 bits below
  // before anything of the smaller one falls off into the sticky bit.
  if (a.exp < b.exp) std::swap(a, b);
  const int64_t apart = int64_t{a.exp} - b.exp;
  const Uint128 big = Uint128{a.sig} << 63;
  Uint128 small = Uint128{b.sig} << 63;
  bool sticky = false;
  if (apart >= 127) {
    small = 0;
    sticky = true;
  } else if (apart > 0) {
    sticky = (small & ((Uint128{1} << apart) - 1)) != 0;
    small >>= apart;
  }
  const int32_t exp = a.exp - 63;
  if (a.negative == b.negative) return RoundAndPack(a.negative, big + small, exp, sticky);
  // Something fell off only when the smaller operand lies more than 63 bits
  // below: then the exact difference lies strictly between big - small - 1
  // and big - small, and big - small - 1 with the sticky bit says so.
  if (big == small) return Zero(false);  // exact cancellation: +0 when rounding to nearest
  if (big > small) return RoundAndPack(a.negative, big - small - (sticky ? 1 : 0), exp, sticky);
  return RoundAndPack(b.negative, small - big, exp, false);  // apart == 0: nothing fell off
}

SoftExtended SoftSubtract(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  b.negative = !b.negative;
  return SoftAdd(a, b);
}

SoftExtended SoftDivide(SoftExtended a, SoftExtended b) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool negative = a.negative != b.negative;
  if (IsInfinity(a)) return IsInfinity(b) ? DefaultNaN() : Infinity(negative);
  if (IsInfinity(b)) return Zero(negative);
  if (IsZero(b)) return IsZero(a) ? DefaultNaN() : Infinity(negative);
  if (IsZero(a)) return Zero(negative);
  // Both significands have bit 63 set: the quotient has 64 or 65 bits, and
  // the remainder decides the rounding beyond them.
  const Uint128 dividend = Uint128{a.sig} << 64;
  const Uint128 quotient = dividend / b.sig;
  const Uint128 remainder = dividend % b.sig;
  const int32_t exp = a.exp - 64 - b.exp;
  // One more quotient bit from the remainder, then the sticky rest: twice
  // the remainder against the divisor, in 64 bits (the remainder is below it).
  const auto rest = static_cast<uint64_t>(remainder);
  const Uint128 wide = quotient << 1 | (rest >= b.sig - rest ? 1 : 0);
  const bool sticky = rest != b.sig - rest && rest != 0;
  return RoundAndPack(negative, wide, exp - 1, sticky);
}
