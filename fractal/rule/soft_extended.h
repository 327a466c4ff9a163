// The rounding rule in integer arithmetic, for CPUs without an x87 unit:
// values with a 64-bit significand, each operation rounded to nearest with
// ties to even, and a store to double that rounds once more, as the x87 unit
// does it, bit for bit, NaNs and signed zeros included.
#pragma once

#include <cstdint>

// A value of the x87 extended format. A finite value is sig * 2^exp with bit
// 63 of sig set, or zero when sig is 0. The exponent is not bounded as the
// format's is: no operation of one step from doubles comes near its limits.
// A NaN keeps its significand (the quiet bit is bit 62), as the x87 unit's
// NaN rules compare them.
struct SoftExtended {
  enum class Kind : uint8_t { kFinite, kInfinity, kNaN };
  uint64_t sig = 0;
  int32_t exp = 0;
  bool negative = false;
  Kind kind = Kind::kFinite;
};

// Exact, as loading a double onto the x87 unit (a signalling NaN comes back
// quiet).
SoftExtended SoftFromDouble(double value);

// The value rounded to double once, as a store rounds it: to nearest, ties
// to even, into subnormals and to infinity as the double format requires.
double SoftToDouble(SoftExtended value);

// The x87 unit's operations, each rounded to a 64-bit significand.
SoftExtended SoftMultiply(SoftExtended a, SoftExtended b);
SoftExtended SoftAdd(SoftExtended a, SoftExtended b);
SoftExtended SoftSubtract(SoftExtended a, SoftExtended b);
SoftExtended SoftDivide(SoftExtended a, SoftExtended b);
