// Unsigned 128-bit integers for the integer rule on every compiler: the
// compiler's own where it has them (its 64-bit targets), two 64-bit halves
// where it has none (32-bit x86 and ARM).
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

// Arithmetic modulo 2^128 in two 64-bit halves, with the operators of the
// built-in type. Shift counts are 0..127, as for the built-in type; a
// divisor is nonzero.
class PortableUint128 {
 public:
  constexpr PortableUint128() = default;
  constexpr PortableUint128(uint64_t value) : low_(value) {}  // NOLINT: as the built-in type
  static constexpr PortableUint128 FromHalves(uint64_t high, uint64_t low) {
    PortableUint128 value;
    value.high_ = high;
    value.low_ = low;
    return value;
  }
  constexpr uint64_t High() const { return high_; }
  constexpr uint64_t Low() const { return low_; }
  explicit constexpr operator uint64_t() const { return low_; }

  friend constexpr bool operator==(const PortableUint128& a, const PortableUint128& b) = default;
  friend constexpr std::strong_ordering operator<=>(PortableUint128 a, PortableUint128 b) {
    if (a.high_ != b.high_) return a.high_ <=> b.high_;
    return a.low_ <=> b.low_;
  }

  friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b) {
    const uint64_t low = a.low_ + b.low_;
    return FromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b) {
    return FromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  // The low 128 bits of the product.
  friend constexpr PortableUint128 operator*(PortableUint128 a, PortableUint128 b) {
    PortableUint128 product = MultiplyHalves(a.low_, b.low_);
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }
  friend constexpr PortableUint128 operator<<(PortableUint128 a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return FromHalves(a.low_ << (shift - 64), 0);
    return FromHalves(a.high_ << shift | a.low_ >> (64 - shift), a.low_ << shift);
  }
  friend constexpr PortableUint128 operator>>(PortableUint128 a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return FromHalves(0, a.high_ >> (shift - 64));
    return FromHalves(a.high_ >> shift, a.low_ >> shift | a.high_ << (64 - shift));
  }
  friend constexpr PortableUint128 operator&(PortableUint128 a, PortableUint128 b) {
    return FromHalves(a.high_ & b.high_, a.low_ & b.low_);
  }
  friend constexpr PortableUint128 operator|(PortableUint128 a, PortableUint128 b) {
    return FromHalves(a.high_ | b.high_, a.low_ | b.low_);
  }
  friend constexpr PortableUint128 operator/(PortableUint128 a, PortableUint128 b) {
    PortableUint128 remainder;
    return Divide(a, b, remainder);
  }
  friend constexpr PortableUint128 operator%(PortableUint128 a, PortableUint128 b) {
    PortableUint128 remainder;
    Divide(a, b, remainder);
    return remainder;
  }
  PortableUint128& operator<<=(int shift) { return *this = *this << shift; }
  PortableUint128& operator>>=(int shift) { return *this = *this >> shift; }

 private:
  // The whole 128-bit product of two 64-bit numbers, from four 32-bit
  // products: each is below 2^64, and each column sum below 2^64 + 2^33.
  static constexpr PortableUint128 MultiplyHalves(uint64_t a, uint64_t b) {
    const uint64_t a_low = a & 0xffffffff, a_high = a >> 32;
    const uint64_t b_low = b & 0xffffffff, b_high = b >> 32;
    const uint64_t low_low = a_low * b_low, low_high = a_low * b_high;
    const uint64_t high_low = a_high * b_low, high_high = a_high * b_high;
    const uint64_t middle = (low_low >> 32) + (low_high & 0xffffffff) + (high_low & 0xffffffff);
    return FromHalves(high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
                      middle << 32 | (low_low & 0xffffffff));
  }

  // The quotient, and the remainder in `remainder`; bit by bit, as by hand:
  // the integer rule divides only to map positions.
  static constexpr PortableUint128 Divide(PortableUint128 dividend, PortableUint128 divisor,
                                          PortableUint128& remainder) {
    PortableUint128 quotient;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
      // The remainder stays below the divisor, so doubling it overflows only
      // where the divisor has its top bit set: then it exceeds the divisor.
      const bool overflow = (remainder.high_ >> 63) != 0;
      remainder = remainder << 1 | ((dividend >> bit).low_ & 1);
      quotient = quotient << 1;
      if (overflow || remainder >= divisor) {
        remainder = remainder - divisor;
        quotient.low_ |= 1;
      }
    }
    return quotient;
  }

  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
__extension__ using Uint128 = unsigned __int128;
#else
using Uint128 = PortableUint128;
#endif

// The number of zero bits above the highest one; 128 for zero.
constexpr int CountLeadingZeros(Uint128 value) {
  const auto high = static_cast<uint64_t>(value >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(value));
}
