// The timing report: clock readings to elapsed hundredths, and the line.
#include "program/frame_timing.h"

#include <gtest/gtest.h>

#include <limits>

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

// A steady clock that started long before the frame, at an odd moment.
constexpr int64_t kSteadyStart = 123'456'789'012'345;
constexpr int64_t kNanosecondsPerHundredth = 10'000'000;

// A pair of clocks read `steady_hundredths` (and `extra_nanoseconds`) after
// kSteadyStart, the time of day reading `time_of_day`.
ClockPair Pair(ClockReading time_of_day, int64_t steady_hundredths, int64_t extra_nanoseconds = 0) {
  return {time_of_day,
          kSteadyStart + steady_hundredths * kNanosecondsPerHundredth + extra_nanoseconds};
}

// Wherever the time of day ran steadily the frame's time is its difference,
// as ElapsedHundredths gives it; where the local time changed during the frame
// it is the steady clock's interval.
TEST(FrameTimingTest, FrameTimeThroughClockChanges) {
  const struct {
    const char* what;
    ClockPair start;
    ClockPair end;
    int32_t want;
  } kCases[] = {
      // The report line's own cases, with a steady clock that agrees.
      {"3 s and 5 hundredths", Pair({10, 20, 30, 0}, 0), Pair({10, 20, 33, 5}, 305), 305},
      {"10:20:30.80 to 10:20:33.25", Pair({10, 20, 30, 80}, 0), Pair({10, 20, 33, 25}, 245), 245},
      {"across the hour", Pair({10, 59, 59, 90}, 0), Pair({11, 0, 1, 20}, 130), 130},
      {"within one hundredth", Pair({12, 0, 0, 42}, 0), Pair({12, 0, 0, 42}, 0, 9'999'999), 0},
      {"across midnight", Pair({23, 59, 59, 90}, 0), Pair({0, 0, 1, 20}, 130), 130},
      {"one hundredth across midnight", Pair({23, 59, 59, 99}, 0), Pair({0, 0, 0, 0}, 1), 1},
      {"an hour", Pair({8, 0, 0, 0}, 0), Pair({9, 0, 0, 0}, 360000), 360000},
      // Each clock rounds down to its own hundredth, and the two are read a
      // moment apart: the time of day stands.
      {"the steady clock a hundredth behind", Pair({10, 20, 30, 80}, 0, 5'000'000),
       Pair({10, 20, 33, 25}, 245, 1'000'000), 245},
      {"the steady clock a hundredth ahead", Pair({10, 20, 30, 80}, 0), Pair({10, 20, 33, 25}, 246),
       245},
      // Up to a second apart, as a clock slewed or set by a little: still the
      // time of day.
      {"set forward 1 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 3, 0}, 200), 300},
      {"set back 1 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 1, 0}, 200), 100},
      {"set forward 0.5 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 2, 50}, 200), 250},
      // More than a second apart: the steady clock.
      {"set forward 1.01 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 3, 1}, 200), 200},
      {"set back 1.01 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 0, 99}, 200), 200},
      {"daylight saving time ends (fall-back)", Pair({2, 59, 59, 0}, 0), Pair({2, 0, 1, 2}, 202),
       202},
      {"daylight saving time begins (spring-forward)", Pair({1, 59, 59, 0}, 0),
       Pair({3, 0, 1, 2}, 202), 202},
      {"stepped back 5 s", Pair({10, 0, 0, 0}, 0), Pair({9, 59, 58, 8}, 308), 308},
      {"stepped back 5 s in a long frame", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 2, 0}, 700), 700},
      {"stepped forward 15 s", Pair({10, 0, 0, 0}, 0), Pair({10, 0, 19, 38}, 438), 438},
      {"stepped back 5 s across midnight", Pair({23, 59, 59, 0}, 0), Pair({23, 59, 56, 0}, 200),
       200},
      {"time zone from UTC to UTC+5:30", Pair({12, 0, 0, 0}, 0), Pair({17, 30, 1, 0}, 100), 100},
      {"a frame of a day and 5 s", Pair({12, 0, 0, 0}, 0),
       Pair({12, 0, 5, 0}, kHundredthsPerDay + 500), kHundredthsPerDay + 500},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FrameHundredths(c.start, c.end), c.want) << c.what;
  }
}

TEST(FrameTimingTest, SteadyHundredths) {
  const ClockReading noon{12, 0, 0, 0};
  const struct {
    const char* what;
    ClockPair end;
    int32_t want;
  } kCases[] = {
      {"none", Pair(noon, 0), 0},
      {"truncated", Pair(noon, 245, kNanosecondsPerHundredth - 1), 245},
      {"a second", Pair(noon, 100), 100},
      {"a clock that ran backwards", Pair(noon, -5), 0},
      {"past what the line holds", Pair(noon, int64_t{1} << 33),
       std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SteadyHundredths(Pair(noon, 0), c.end), c.want) << c.what;
  }
}

}  // namespace
