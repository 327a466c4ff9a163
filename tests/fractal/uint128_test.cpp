// The 128-bit integers in two halves: against products, carries and
// quotients worked out by hand on every CPU, and where the compiler has its
// own 128-bit integers, against those on random operands.
#include "fractal/rule/uint128.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

using U = PortableUint128;

// As the low half, kOnes is the value that carries as soon as 1 is added. kTop is the highest bit
// of a half, so kTop in the high half stands for 2^127.
constexpr uint64_t kOnes = ~uint64_t{0};
constexpr uint64_t kTop = uint64_t{1} << 63;

// The halves are not zero-padded: 2^64 + 5 prints as 1:5, so read each side of the colon as its
// own 64-bit number.
std::string Hex(U value) {
  std::ostringstream out;
  out << std::hex << value.High() << ":" << value.Low();
  return out.str();
}

// The results are computed while the table is built, and the loop then checks them. Sums,
// differences and products wrap modulo 2^128. One quotient by hand: (2^52 + 1)(2^53 - 2) = 2^105 -
// 2, which leaves remainder 2, so 2^105 over 2^52 + 1 is 2^53 - 2, or 0x1ffffffffffffe.
TEST(PortableUint128Test, OperationsAsWorkedOutByHand) {
  const struct {
    const char* what;
    U got;
    U want;
  } kCases[] = {
      {"carry into the high half", U{kOnes} + U{1}, U::FromHalves(1, 0)},
      {"carry out of the top", U::FromHalves(kOnes, kOnes) + U{1}, U{0}},
      {"carry with both high halves set", U::FromHalves(2, kOnes) + U::FromHalves(3, 5),
       U::FromHalves(6, 4)},
      {"borrow from the high half", U::FromHalves(1, 0) - U{1}, U{kOnes}},
      {"borrow past the top", U{0} - U{1}, U::FromHalves(kOnes, kOnes)},
      {"largest 64-bit square", U{kOnes} * U{kOnes}, U::FromHalves(kOnes - 1, 1)},
      {"column sums that carry twice", U{0xffffffff00000001} * U{0xffffffff00000001},
       U::FromHalves(0xfffffffe00000002, 0xfffffffe00000001)},
      {"product of the top bits", U{kTop} * U{kTop}, U::FromHalves(uint64_t{1} << 62, 0)},
      {"product into the high half only", U::FromHalves(3, 0) * U{7}, U::FromHalves(21, 0)},
      {"product wrapped modulo 2^128", U::FromHalves(kTop, 1) * U{2}, U{2}},
      {"high half times low half", U::FromHalves(1, 1) * U::FromHalves(1, 1), U::FromHalves(2, 1)},
      {"shift by nothing", U::FromHalves(5, 6) << 0, U::FromHalves(5, 6)},
      {"shift across the halves", U{kOnes} << 4, U::FromHalves(0xf, kOnes << 4)},
      {"shift by 64", U{0x1234} << 64, U::FromHalves(0x1234, 0)},
      {"shift by 127", U{1} << 127, U::FromHalves(kTop, 0)},
      {"shift right across the halves", U::FromHalves(0xf, 0) >> 4, U{0xf000000000000000}},
      {"shift right by 64", U::FromHalves(0x1234, 99) >> 64, U{0x1234}},
      {"shift right by 127", U::FromHalves(kTop, 0) >> 127, U{1}},
      {"and", U::FromHalves(0xff00, 0xf0f0) & U::FromHalves(0x0ff0, 0xffff),
       U::FromHalves(0x0f00, 0xf0f0)},
      {"or", U::FromHalves(0xff00, 0xf0f0) | U::FromHalves(0x0ff0, 0x0f0f),
       U::FromHalves(0xfff0, 0xffff)},
      {"2^128 - 1 over 3", U::FromHalves(kOnes, kOnes) / U{3},
       U::FromHalves(0x5555555555555555, 0x5555555555555555)},
      {"2^105 over a 53-bit divisor", (U{1} << 105) / U{(uint64_t{1} << 52) + 1},
       U{0x1ffffffffffffe}},
      {"2^127 + 1 over 2^64 + 1, remainder", U::FromHalves(kTop, 1) % U::FromHalves(1, 1),
       U{kTop + 2}},
      {"a divisor above 2^127", U::FromHalves(kOnes, 7) / U::FromHalves(kTop | 1, 0), U{1}},
      {"its remainder", U::FromHalves(kOnes, 7) % U::FromHalves(kTop | 1, 0),
       U::FromHalves(kTop - 2, 7)},
      {"a quotient of 65 bits", (U{kOnes - 4} << 64) / U{kTop},
       U::FromHalves(1, 0xfffffffffffffff6)},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.what << ": got " << Hex(c.got);
}

// The high half decides and the low half counts only when the high halves are equal.
TEST(PortableUint128Test, OrderIsNumeric) {
  EXPECT_LT(U{kOnes}, U::FromHalves(1, 0));
  EXPECT_GT(U::FromHalves(1, 0), U{kOnes});
  EXPECT_LT(U::FromHalves(1, 5), U::FromHalves(1, 6));
  // Comparing the low halves first would give the opposite answer here.
  EXPECT_GE(U::FromHalves(2, 0), U::FromHalves(1, kOnes));
  EXPECT_NE(U::FromHalves(1, 0), U{1});
  // Narrowing keeps the low half and drops the high one.
  EXPECT_EQ(static_cast<uint64_t>(U::FromHalves(7, 9)), 9u);
}

// Zero has no set bit and must give the full width, 128. For 3 << 100 the highest set bit is bit
// 101, so 127 - 101 = 26 zeros lie above it. Each expected count occurs once, so it also
// identifies the failing case.
TEST(PortableUint128Test, LeadingZerosOfEitherHalf) {
  const struct {
    Uint128 value;
    int want;
  } kCases[] = {
      {Uint128{0}, 128},      {Uint128{1}, 127},         {Uint128{kTop}, 64},
      {Uint128{1} << 64, 63}, {Uint128{kOnes} << 64, 0}, {Uint128{3} << 100, 26},
  };
  for (const auto& c : kCases) EXPECT_EQ(CountLeadingZeros(c.value), c.want) << c.want;
}

#if defined(__SIZEOF_INT128__)
__extension__ using Native = unsigned __int128;

// The narrowing cast keeps the low 64 bits, so only the high half needs a shift.
U FromNative(Native value) {
  return U::FromHalves(static_cast<uint64_t>(value >> 64), static_cast<uint64_t>(value));
}

// Operands of every size, and near the halves' edges, where carries and
// borrows happen.
TEST(PortableUint128Test, SameAsTheCompilersOwnOnRandomOperands) {
  // The fixed seed makes a failure repeatable from run to run.
  std::mt19937_64 random(20270103);
  // The return type is spelled out because the branches return both uint64_t and Native, which
  // deduction would reject.
  const auto operand = [&]() -> Native {
    const uint64_t high = random(), low = random();
    switch (random() % 5) {
      case 0:
        return low;
      case 1:
        return Native{high} << 64 | low;
      case 2:
        // A shift of 0 to 127 gives operands of widely varying bit lengths, occasionally zero.
        return (Native{high} << 64 | low) >> (random() % 128);
      case 3:
        // Both halves lie within 3 of their maximum, so a sum of two such operands carries out of
        // the low half and usually out of the top.
        return Native{kOnes - random() % 4} << 64 | (kOnes - random() % 4);
      default:
        return Native{random() % 3} << 64 | (kOnes - random() % 4);
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const Native a = operand(), b = operand();
    // The shift stays below 128 because the native type leaves larger shifts undefined.
    const int shift = static_cast<int>(random() % 128);
    const U pa = FromNative(a), pb = FromNative(b);
    ASSERT_EQ(pa + pb, FromNative(a + b)) << Hex(pa) << " + " << Hex(pb);
    // When a < b both sides must wrap modulo 2^128, which unsigned arithmetic guarantees for the
    // native type.
    ASSERT_EQ(pa - pb, FromNative(a - b)) << Hex(pa) << " - " << Hex(pb);
    ASSERT_EQ(pa * pb, FromNative(a * b)) << Hex(pa) << " * " << Hex(pb);
    ASSERT_EQ(pa << shift, FromNative(a << shift)) << Hex(pa) << " << " << shift;
    ASSERT_EQ(pa >> shift, FromNative(a >> shift)) << Hex(pa) << " >> " << shift;
    ASSERT_EQ(pa < pb, a < b) << Hex(pa) << " < " << Hex(pb);
    ASSERT_EQ(pa == pb, a == b) << Hex(pa) << " == " << Hex(pb);
    // Division by zero is undefined for the native type, and the operand generator can produce
    // zero. Quotients and remainders are compared in at most 25000 of the 200000 rounds.
    if (b != 0 && i % 8 == 0) {
      ASSERT_EQ(pa / pb, FromNative(a / b)) << Hex(pa) << " / " << Hex(pb);
      ASSERT_EQ(pa % pb, FromNative(a % b)) << Hex(pa) << " % " << Hex(pb);
    }
  }
}
#endif

}  // namespace
