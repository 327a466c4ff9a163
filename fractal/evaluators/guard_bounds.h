// The bounds within which the vector evaluators' emulation of the rounding
// rule is exact. Each evaluator's guard checks a step's terms against them
// and redoes a step that falls outside in the rule itself. As the bits of
// positive doubles, which order as unsigned integers.
#pragma once

#include <cstdint>

// The nonzero terms of a step (z's squares and products, and c) within
// [2^-400, 2^500).
inline constexpr uint64_t kLowestTermBits = 0x26f0000000000000;  // 2^-400
inline constexpr uint64_t kBeyondTermBits = 0x5f30000000000000;  // 2^500

// The nonzero terms' bits at most 33 << 52 apart, so their exponents differ
// by at most 33. Every term a step forms from them (products, sums, and their
// low parts) then lies on one grid 2^(e - 64), e the smallest term's
// exponent, and the low parts of each sum add up to less than 2^(e - 64 + 53):
// exactly, in one double.
inline constexpr int64_t kWidestSpanBits = int64_t{33} << 52;
