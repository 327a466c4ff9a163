// The run-time error report's text.
#include "program/runtime_error.h"

#include <gtest/gtest.h>

namespace {

// Pins the report's exact text: the first address appears in the heading and again in the list,
// padded to eight uppercase hex digits.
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

}  // namespace
