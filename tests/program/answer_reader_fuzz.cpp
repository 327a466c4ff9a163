// libFuzzer target for the answer reader. On any input: no crash and no
// undefined behaviour; the answer agrees with a plain reference reading of the
// first word built on std::from_chars; and an accepted answer leaves the input
// right after its line.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "program/answer_reader.h"

namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::optional<int32_t> ReferenceReading(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  int base = 10;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    base = 16;
    word.remove_prefix(2);
  } else if (!word.empty() && std::string_view("$xX%&").find(word[0]) != std::string_view::npos) {
    base = word[0] == '%' ? 2 : word[0] == '&' ? 8 : 16;
    word.remove_prefix(1);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  const uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
  if (value > limit) return std::nullopt;
  const uint32_t bits = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return static_cast<int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t begin = 0;
  while (begin < text.size() && Blank(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && !Blank(text[end])) ++end;
  const std::optional<int32_t> want =
      begin == end ? std::nullopt
                   : ReferenceReading(std::string_view(text).substr(begin, end - begin));

  std::istringstream in(text);
  const std::optional<int32_t> answer = ReadAnswer(in);
  if (answer != want) __builtin_trap();
  if (answer) {
    const size_t line_end = text.find('\n', end);
    const std::string rest(std::istreambuf_iterator<char>(in), {});
    if (rest != (line_end == std::string::npos ? "" : text.substr(line_end + 1))) __builtin_trap();
  }
  return 0;
}
