// How long a frame took to draw, from the clocks read before and after it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/clock.h"

inline constexpr int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

// How far, in hundredths, the times of day of one frame may stray from the
// steady clock's interval before the frame counts as having seen the local
// time change: one second.
inline constexpr int32_t kClockDisagreementHundredths = 100;

// Returns the reading as hundredths of a second since midnight.
int32_t HundredthsSinceMidnight(ClockReading reading);

// Returns the hundredths from `start` to `end`. An end earlier in the day than
// the start is taken to be on the next day, so a frame drawn across midnight
// counts the day change.
int32_t ElapsedHundredths(ClockReading start, ClockReading end);

// Returns the steady clock's interval from `start` to `end` in whole
// hundredths (truncated), 0 to INT32_MAX.
int32_t SteadyHundredths(ClockPair start, ClockPair end);

// Returns how long the frame between `start` and `end` took, in hundredths:
// the difference of the times of day (ElapsedHundredths) wherever it lies
// within kClockDisagreementHundredths of the steady clock's interval. Where it
// strays further, the local time changed during the frame (daylight saving
// time began or ended, the time zone changed, the clock was set), and the
// steady clock's interval is returned instead.
int32_t FrameHundredths(ClockPair start, ClockPair end);

// Returns the report line for a frame that took `elapsed` hundredths (>= 0):
// "narysowano w: " and the seconds, ".", two digits of hundredths, CR LF.
std::string ReportLine(int32_t elapsed);
