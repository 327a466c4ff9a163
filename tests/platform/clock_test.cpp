// The clocks as the system gives them: a time of day in range, and a steady
// clock that counts nanoseconds and keeps pace with the time of day.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "program/frame_timing.h"

namespace {

void ExpectInRange(ClockReading reading) {
  EXPECT_LE(reading.hour, 23);
  EXPECT_LE(reading.minute, 59);
  EXPECT_LE(reading.second, 59);
  EXPECT_LE(reading.hundredths, 99);
}

// Over a short wait both clocks measure the same interval (the machine's time
// of day is not expected to change in these few milliseconds), so the frame
// time is the time of day's difference, and the steady clock has counted the
// wait in nanoseconds, not in some coarser unit.
TEST(ClockTest, ClocksAgreeOverAWait) {
  const auto wait = std::chrono::milliseconds(60);
  const ClockPair start = ReadClocks();
  std::this_thread::sleep_for(wait);
  const ClockPair end = ReadClocks();
  ExpectInRange(start.time_of_day);
  ExpectInRange(end.time_of_day);
  const int64_t steady = end.steady_nanoseconds - start.steady_nanoseconds;
  // Windows' timers may end a wait up to a tick early.
  EXPECT_GE(steady, std::chrono::nanoseconds(wait).count() * 3 / 4);
  EXPECT_EQ(FrameHundredths(start, end), ElapsedHundredths(start.time_of_day, end.time_of_day))
      << "steady " << steady << " ns, time of day "
      << ElapsedHundredths(start.time_of_day, end.time_of_day) << " hundredths";
}

// Read back to back, the steady clock never goes back.
TEST(ClockTest, SteadyClockNeverGoesBack) {
  ClockPair last = ReadClocks();
  for (int i = 0; i < 10000; ++i) {
    const ClockPair now = ReadClocks();
    ASSERT_GE(now.steady_nanoseconds, last.steady_nanoseconds) << "reading " << i;
    last = now;
  }
}

}  // namespace
