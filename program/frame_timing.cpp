// The frame timing report's arithmetic and text.
#include "program/frame_timing.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kNanosecondsPerHundredth = 10'000'000;

}  // namespace

int32_t HundredthsSinceMidnight(ClockReading reading) {
  return ((int32_t{reading.hour} * 60 + reading.minute) * 60 + reading.second) * 100 +
         reading.hundredths;
}

int32_t ElapsedHundredths(ClockReading start, ClockReading end) {
  const int32_t elapsed = HundredthsSinceMidnight(end) - HundredthsSinceMidnight(start);
  return elapsed < 0 ? elapsed + kHundredthsPerDay : elapsed;
}

int32_t SteadyHundredths(ClockPair start, ClockPair end) {
  const int64_t hundredths =
      (end.steady_nanoseconds - start.steady_nanoseconds) / kNanosecondsPerHundredth;
  return static_cast<int32_t>(
      std::clamp<int64_t>(hundredths, 0, std::numeric_limits<int32_t>::max()));
}

int32_t FrameHundredths(ClockPair start, ClockPair end) {
  const int32_t time_of_day = ElapsedHundredths(start.time_of_day, end.time_of_day);
  const int32_t steady = SteadyHundredths(start, end);
  const int64_t disagreement = int64_t{time_of_day} - steady;
  return (disagreement < 0 ? -disagreement : disagreement) <= kClockDisagreementHundredths
             ? time_of_day
             : steady;
}

std::string ReportLine(int32_t elapsed) {
  const int32_t hundredths = elapsed % 100;
  return "narysowano w: " + std::to_string(elapsed / 100) + (hundredths < 10 ? ".0" : ".") +
         std::to_string(hundredths) + "\r\n";
}
