// The local time of day from the system's real-time clock and time zone.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/clock.h"

ClockReading ReadClock() {
  timespec now{};
  tm local{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr) {
    std::perror("tesmirov: reading the time of day");
    std::abort();
  }
  // A leap second (tm_sec 60) is held at 59 rather than leaving the range.
  const int second = local.tm_sec < 60 ? local.tm_sec : 59;
  return ClockReading{static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                      static_cast<uint16_t>(second),
                      static_cast<uint16_t>(now.tv_nsec / 10'000'000)};
}
