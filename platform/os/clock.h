// The local time-of-day clock, read together with the steady clock.
#pragma once

#include <cstdint>

// A time of day: hour 0..23, minute 0..59, second 0..59 and hundredths 0..99
// (milliseconds divided by 10, truncated).
struct ClockReading {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t hundredths;
};

// The local time of day and, read right beside it, the steady clock: a count
// of nanoseconds from an unspecified start that only ever runs forward at a
// steady rate (on Linux and Windows also while the machine is suspended),
// whatever happens to the time of day (a change of time zone or of daylight
// saving time, the clock being set).
struct ClockPair {
  ClockReading time_of_day;
  int64_t steady_nanoseconds;
};

// Returns the current local time of day and the steady clock.
ClockPair ReadClocks();
