// The local time-of-day clock.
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

// Returns the current local time of day.
ClockReading ReadClock();
