// The local time of day from the system's real-time clock and time zone, and
// the steady clock beside it.
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/clock.h"

namespace {

// Linux's CLOCK_MONOTONIC stops while the machine is suspended; its
// CLOCK_BOOTTIME goes on, as the time of day does.
#ifdef __linux__
constexpr clockid_t kSteadyClock = CLOCK_BOOTTIME;
#else
constexpr clockid_t kSteadyClock = CLOCK_MONOTONIC;
#endif

}  // namespace

ClockPair ReadClocks() {
  timespec steady{};
  timespec now{};
  tm local{};
  if (clock_gettime(kSteadyClock, &steady) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      localtime_r(&now.tv_sec, &local) == nullptr) {
    std::perror("tesmirov: reading the clocks");
    std::abort();
  }
  // A leap second (tm_sec 60) is held at 59 rather than leaving the range.
  const int second = local.tm_sec < 60 ? local.tm_sec : 59;
  const ClockReading time_of_day{static_cast<uint16_t>(local.tm_hour),
                                 static_cast<uint16_t>(local.tm_min), static_cast<uint16_t>(second),
                                 static_cast<uint16_t>(now.tv_nsec / 10'000'000)};
  return ClockPair{time_of_day, int64_t{steady.tv_sec} * 1'000'000'000 + steady.tv_nsec};
}
