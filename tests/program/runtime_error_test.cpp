// The run-time error report's text.
#include "program/runtime_error.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeErrorTest, ReportText) {
  EXPECT_EQ(RuntimeErrorReport(106, {0x28d9, 0x24ee, 0xabcdef01}),
            "Runtime error 106 at $000028D9\r\n"
            "  $000028D9\r\n"
            "  $000024EE\r\n"
            "  $ABCDEF01\r\n"
            "\r\n");
  EXPECT_EQ(RuntimeErrorReport(101, {0x10}),
            "Runtime error 101 at $00000010\r\n"
            "  $00000010\r\n"
            "\r\n");
}

// The trace starts at the failing address wherever the capture has it, and is
// that address alone where the capture missed it (or captured nothing).
TEST(RuntimeErrorTest, TraceStartsAtTheFailingAddress) {
  int a, b, c, failing;
  void* frames[4] = {&a, &b, &failing, &c};
  const std::span<void*> found = TraceFrom(&failing, frames, 4);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], &failing);
  EXPECT_EQ(found[1], &c);
  // Beyond what was captured the address does not count.
  const std::span<void*> short_capture = TraceFrom(&failing, frames, 2);
  ASSERT_EQ(short_capture.size(), 1u);
  EXPECT_EQ(short_capture[0], &failing);
  void* none[2] = {&a, &b};
  const std::span<void*> missing = TraceFrom(&failing, none, 0);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], &failing);
}

#if defined(__arm__)
// A return address into Thumb code has its lowest bit set; the unwinder's
// copy of it has not.
TEST(RuntimeErrorTest, TraceFindsTheFailingThumbAddress) {
  alignas(4) char code[16];
  void* frames[3] = {code, code + 4, code + 8};
  const std::span<void*> found = TraceFrom(code + 5, frames, 3);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], code + 4);
  EXPECT_EQ(found[1], code + 8);
}
#endif
}  // namespace
