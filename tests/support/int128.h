// Signed 128-bit integers for the tests' exact models of the rounding, on
// every CPU: two's complement over the fractal library's unsigned ones.
#pragma once

#include <compare>
#include <cstdint>

#include "fractal/rule/uint128.h"

class Int128 {
 public:
  constexpr Int128() = default;
  constexpr Int128(int64_t value)  // NOLINT: as the built-in type
      : bits_(Uint128{static_cast<uint64_t>(value)} | (value < 0 ? kHighOnes : Uint128{0})) {}
  explicit constexpr operator int64_t() const { return static_cast<int64_t>(Low()); }

  friend constexpr bool operator==(const Int128& a, const Int128& b) = default;
  friend constexpr std::strong_ordering operator<=>(Int128 a, Int128 b) {
    if (a.Negative() != b.Negative()) return b.Negative() <=> a.Negative();
    return a.bits_ <=> b.bits_;
  }
  friend constexpr Int128 operator+(Int128 a, Int128 b) { return FromBits(a.bits_ + b.bits_); }
  friend constexpr Int128 operator-(Int128 a, Int128 b) { return FromBits(a.bits_ - b.bits_); }
  friend constexpr Int128 operator-(Int128 a) { return FromBits(Uint128{0} - a.bits_); }
  friend constexpr Int128 operator*(Int128 a, Int128 b) { return FromBits(a.bits_ * b.bits_); }
  friend constexpr Int128 operator&(Int128 a, Int128 b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr Int128 operator<<(Int128 a, int shift) { return FromBits(a.bits_ << shift); }
  // Arithmetic: the sign fills the top.
  friend constexpr Int128 operator>>(Int128 a, int shift) {
    if (!a.Negative()) return FromBits(a.bits_ >> shift);
    return -FromBits((Uint128{0} - a.bits_ - 1) >> shift) - 1;
  }

 private:
  static constexpr Uint128 kHighOnes = Uint128{~uint64_t{0}} << 64;

  static constexpr Int128 FromBits(Uint128 bits) {
    Int128 value;
    value.bits_ = bits;
    return value;
  }
  constexpr uint64_t Low() const { return static_cast<uint64_t>(bits_); }
  constexpr bool Negative() const { return static_cast<uint64_t>(bits_ >> 127) != 0; }

  Uint128 bits_ = 0;
};
