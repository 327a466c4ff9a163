// Reading the user's one answer: a signed 32-bit number typed on a line.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>

// Reads the answer from `in` and discards the rest of its line, line end
// included. Blanks (codes 0 to 32) and empty lines before the answer are
// skipped. The answer runs to the next character of code 32 or below: one
// optional sign, an optional base prefix ("$", "x", "X", "0x" or "0X" for
// hexadecimal in either case of digits, "%" for binary, "&" for octal), then
// digits of that base. A decimal answer must lie in -2147483648..2147483647; a
// hexadecimal, binary or octal one may use up to 32 bits, is taken as a signed
// 32-bit pattern ("$FFFFFFFF" is -1) and is negated after a "-".
//
// Returns nothing when the answer is not such a number, or when the input ends
// before any answer; it then stops reading where it found that out. However
// long the line, only a fixed amount of memory is used.
std::optional<int32_t> ReadAnswer(std::istream& in);
