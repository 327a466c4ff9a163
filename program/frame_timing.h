// How long a frame took to draw, from two readings of the time-of-day clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/clock.h"

inline constexpr int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

// Returns the reading as hundredths of a second since midnight.
int32_t HundredthsSinceMidnight(ClockReading reading);

// Returns the hundredths from `start` to `end`. An end earlier in the day than
// the start is taken to be on the next day, so a frame drawn across midnight
// counts the day change.
int32_t ElapsedHundredths(ClockReading start, ClockReading end);

// Returns the report line for a frame that took `elapsed` hundredths (>= 0):
// "narysowano w: " and the seconds, ".", two digits of hundredths, CR LF.
std::string ReportLine(int32_t elapsed);
