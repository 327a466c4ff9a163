// The timing report: clock readings to elapsed hundredths, and the line.
#include "program/frame_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameTimingTest, ElapsedAndLine) {
  const struct {
    ClockReading start;
    ClockReading end;
    int32_t want_elapsed;
    const char* want_line;
  } kCases[] = {
      {{10, 20, 30, 0}, {10, 20, 33, 5}, 305, "narysowano w: 3.05\r\n"},
      {{10, 20, 30, 80}, {10, 20, 33, 25}, 245, "narysowano w: 2.45\r\n"},
      {{10, 59, 59, 90}, {11, 0, 1, 20}, 130, "narysowano w: 1.30\r\n"},
      {{12, 0, 0, 42}, {12, 0, 0, 42}, 0, "narysowano w: 0.00\r\n"},
      {{0, 0, 0, 0}, {0, 0, 0, 9}, 9, "narysowano w: 0.09\r\n"},
      {{8, 0, 0, 0}, {8, 0, 10, 10}, 1010, "narysowano w: 10.10\r\n"},
      {{8, 0, 0, 0}, {9, 0, 0, 0}, 360000, "narysowano w: 3600.00\r\n"},
      // Across midnight the day change counts.
      {{23, 59, 59, 90}, {0, 0, 1, 20}, 130, "narysowano w: 1.30\r\n"},
      {{23, 59, 59, 99}, {0, 0, 0, 0}, 1, "narysowano w: 0.01\r\n"},
      {{0, 0, 0, 1}, {0, 0, 0, 0}, kHundredthsPerDay - 1, "narysowano w: 86399.99\r\n"},
  };
  for (const auto& c : kCases) {
    const int32_t elapsed = ElapsedHundredths(c.start, c.end);
    EXPECT_EQ(elapsed, c.want_elapsed) << c.want_line;
    EXPECT_EQ(ReportLine(elapsed), c.want_line);
  }
}

TEST(FrameTimingTest, HundredthsSinceMidnight) {
  EXPECT_EQ(HundredthsSinceMidnight({0, 0, 0, 0}), 0);
  EXPECT_EQ(HundredthsSinceMidnight({10, 20, 30, 80}), 3723080);
  EXPECT_EQ(HundredthsSinceMidnight({23, 59, 59, 99}), kHundredthsPerDay - 1);
}

}  // namespace
