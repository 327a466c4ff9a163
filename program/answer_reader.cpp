// The answer is parsed one character at a time as it is read, so a line of any
// length costs no memory beyond a few counters.
#include "program/answer_reader.h"

namespace {

constexpr uint64_t kDecimalLimit = 2147483648;  // magnitude of the most negative int32
constexpr uint64_t kPatternLimit = 0xFFFFFFFF;  // 32 bits

// The character's code as an unsigned value, or -1 at the end of the input.
int NextCode(std::istream& in) {
  const std::istream::int_type c = in.get();
  return std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())
             ? -1
             : static_cast<unsigned char>(std::istream::traits_type::to_char_type(c));
}

bool Ends(int code) { return code <= 32; }  // a blank, a control character or the end

// The value of `code` as a digit of `base`, or -1.
int DigitValue(int code, int base) {
  int value = -1;
  if (code >= '0' && code <= '9') value = code - '0';
  if (code >= 'a' && code <= 'f') value = code - 'a' + 10;
  if (code >= 'A' && code <= 'F') value = code - 'A' + 10;
  return value < base ? value : -1;
}

void DiscardLine(std::istream& in, int code) {
  while (code != -1 && code != '\n') code = NextCode(in);
}

}  // namespace

std::optional<int32_t> ReadAnswer(std::istream& in) {
  int code = NextCode(in);
  while (code != -1 && Ends(code)) code = NextCode(in);
  if (code == -1) return std::nullopt;

  bool negative = false;
  if (code == '+' || code == '-') {
    negative = code == '-';
    code = NextCode(in);
  }

  int base = 10;
  if (code == '$' || code == 'x' || code == 'X') {
    base = 16;
  } else if (code == '%') {
    base = 2;
  } else if (code == '&') {
    base = 8;
  }
  if (base != 10) code = NextCode(in);

  // A leading "0" is a decimal digit unless an "x" follows it.
  uint64_t magnitude = 0;
  bool any_digit = false;
  if (base == 10 && code == '0') {
    code = NextCode(in);
    if (code == 'x' || code == 'X') {
      base = 16;
      code = NextCode(in);
    } else {
      any_digit = true;
    }
  }

  const uint64_t limit =
      base == 10 ? (negative ? kDecimalLimit : kDecimalLimit - 1) : kPatternLimit;
  for (; !Ends(code); code = NextCode(in)) {
    const int digit = DigitValue(code, base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  DiscardLine(in, code);

  // Negation and the 32-bit pattern both wrap modulo 2^32.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}
