// The frame timing report's arithmetic and text.
#include "program/frame_timing.h"

int32_t HundredthsSinceMidnight(ClockReading reading) {
  return ((int32_t{reading.hour} * 60 + reading.minute) * 60 + reading.second) * 100 +
         reading.hundredths;
}

int32_t ElapsedHundredths(ClockReading start, ClockReading end) {
  const int32_t elapsed = HundredthsSinceMidnight(end) - HundredthsSinceMidnight(start);
  return elapsed < 0 ? elapsed + kHundredthsPerDay : elapsed;
}

std::string ReportLine(int32_t elapsed) {
  const int32_t hundredths = elapsed % 100;
  return "narysowano w: " + std::to_string(elapsed / 100) + (hundredths < 10 ? ".0" : ".") +
         std::to_string(hundredths) + "\r\n";
}
