// The typed answer: every form of number, the blanks around it, the limits of
// 32 bits, and what is left of the input afterwards.
#include "program/answer_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr std::optional<int32_t> kError = std::nullopt;

TEST(AnswerReaderTest, Answers) {
  const struct {
    std::string text;
    std::optional<int32_t> want;
    std::string rest;  // what is left to read after a number
  } kCases[] = {
      // Mode 1 in every notation, with and without blanks before it.
      {"1\n", 1, ""},
      {"+1\n", 1, ""},
      {"0001\n", 1, ""},
      {"$1\n", 1, ""},
      {"x1\n", 1, ""},
      {"X1\n", 1, ""},
      {"%1\n", 1, ""},
      {"&1\n", 1, ""},
      {"   1\n", 1, ""},
      {"\t 1\n", 1, ""},
      // Mode 2.
      {"2\n", 2, ""},
      {"0x2\n", 2, ""},
      {"0X2\n", 2, ""},
      {"%10\n", 2, ""},
      // The rest of the line goes, the next line stays.
      {"2 and more\nnext\n", 2, "next\n"},
      {"2\tabc def\nnext", 2, "next"},
      {"2\r\nnext", 2, "next"},
      {"2", 2, ""},
      {"2 tail without line end", 2, ""},
      // Empty and blank lines before the answer are skipped.
      {"\n\n   \n\t\n2\nnext", 2, "next"},
      {"\r\n \x01\x1f\n 7 x\n", 7, ""},
      // Values that select full sampling.
      {"0\n", 0, ""},
      {"-1\n", -1, ""},
      {"3\n", 3, ""},
      {"127\n", 127, ""},
      {"257\n", 257, ""},
      {"-0\n", 0, ""},
      // Signed 32-bit limits.
      {"2147483647\n", 2147483647, ""},
      {"-2147483648\n", INT32_MIN, ""},
      {"+2147483647\n", 2147483647, ""},
      {"000000000000000000002147483647\n", 2147483647, ""},
      {"2147483648\n", kError, ""},
      {"-2147483649\n", kError, ""},
      {"99999999999999999999\n", kError, ""},
      // Hexadecimal, binary and octal as 32-bit patterns.
      {"$FFFFFFFF\n", -1, ""},
      {"$ffffffff\n", -1, ""},
      {"0xfF\n", 255, ""},
      {"$7FFFFFFF\n", 2147483647, ""},
      {"$80000000\n", INT32_MIN, ""},
      {"-$80000000\n", INT32_MIN, ""},
      {"-$FFFFFFFF\n", 1, ""},
      {"-x10\n", -16, ""},
      {"+0x10\n", 16, ""},
      {"$000000000001\n", 1, ""},
      {"$100000000\n", kError, ""},
      {"%11111111111111111111111111111111\n", -1, ""},
      {"%100000000000000000000000000000000\n", kError, ""},
      {"&37777777777\n", -1, ""},
      {"&17777777777\n", 2147483647, ""},
      {"&40000000000\n", kError, ""},
      {"-&7\n", -7, ""},
      // Signs and prefixes without digits.
      {"-\n", kError, ""},
      {"+\n", kError, ""},
      {"- 1\n", kError, ""},
      {"$\n", kError, ""},
      {"x\n", kError, ""},
      {"0x\n", kError, ""},
      {"-0x\n", kError, ""},
      {"%\n", kError, ""},
      {"&\n", kError, ""},
      // Digits of the wrong base, doubled signs and prefixes, stray characters.
      {"%2\n", kError, ""},
      {"&8\n", kError, ""},
      {"$G\n", kError, ""},
      {"12a\n", kError, ""},
      {"abc\n", kError, ""},
      {"1.5\n", kError, ""},
      {"2x\n", kError, ""},
      {"00x1\n", kError, ""},
      {"$0x1\n", kError, ""},
      {"--1\n", kError, ""},
      {"+-1\n", kError, ""},
      {"$-1\n", kError, ""},
      {"1-\n", kError, ""},
      {"\xc2\xb2\n", kError, ""},
      // Input that ends before any answer.
      {"", kError, ""},
      {"\n \n\t", kError, ""},
  };
  for (const auto& c : kCases) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadAnswer(in), c.want) << '"' << c.text << '"';
    if (c.want) {
      const std::string rest(std::istreambuf_iterator<char>(in), {});
      EXPECT_EQ(rest, c.rest) << '"' << c.text << '"';
    }
  }
}

// What the manual page says of the text after the number holds, and it says
// it with these examples.
TEST(AnswerReaderTest, DocumentedTextAfterTheNumber) {
  const struct {
    const char* text;
    std::optional<int32_t> want;
    const char* page_says;
  } kExamples[] = {{"2 abc\n", 2, ".B \"2 abc\"\nanswers 2."},
                   {"2abc\n", kError, ".B 2abc\n"},
                   {"2.5\n", kError, ".BR 2.5 :"}};
  std::ifstream file(TESMIROV_MAN_PAGE_SOURCE);
  const std::string page(std::istreambuf_iterator<char>(file), {});
  ASSERT_FALSE(page.empty()) << TESMIROV_MAN_PAGE_SOURCE;
  for (const auto& c : kExamples) {
    std::istringstream in(c.text);
    EXPECT_EQ(ReadAnswer(in), c.want) << c.text;
    EXPECT_NE(page.find(c.page_says), std::string::npos)
        << "not in the manual page: " << c.page_says;
  }
}

// A line far longer than any buffer: read to its end, the next line untouched.
TEST(AnswerReaderTest, LongLines) {
  const std::string padding(1 << 20, ' ');
  std::istringstream tail("2" + padding + std::string(1 << 20, 'z') + "\n1\n");
  EXPECT_EQ(ReadAnswer(tail), 2);
  EXPECT_EQ(ReadAnswer(tail), 1);

  std::istringstream zeros(padding + std::string(1 << 20, '0') + "12\n");
  EXPECT_EQ(ReadAnswer(zeros), 12);
}

}  // namespace
