// The local time of day from Windows' clock and time zone, and the steady
// clock beside it: the performance counter, which goes on while the machine
// sleeps.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/clock.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The counter's ticks as nanoseconds, split into whole seconds and the rest so
// that the product cannot overflow however long the machine has been up.
int64_t Nanoseconds(int64_t ticks, int64_t ticks_per_second) {
  return ticks / ticks_per_second * kNanosecondsPerSecond +
         ticks % ticks_per_second * kNanosecondsPerSecond / ticks_per_second;
}

}  // namespace

ClockPair ReadClocks() {
  LARGE_INTEGER ticks;
  LARGE_INTEGER ticks_per_second;
  SYSTEMTIME local;
  // Both calls succeed on every Windows since XP; a failure would leave the
  // frames without a time.
  if (!QueryPerformanceCounter(&ticks) || !QueryPerformanceFrequency(&ticks_per_second) ||
      ticks_per_second.QuadPart <= 0) {
    std::fputs("tesmirov: reading the clocks: no performance counter\n", stderr);
    std::abort();
  }
  GetLocalTime(&local);
  // A leap second (wSecond 60) is held at 59 rather than leaving the range.
  const WORD second = local.wSecond < 60 ? local.wSecond : 59;
  const ClockReading time_of_day{local.wHour, local.wMinute, second,
                                 static_cast<uint16_t>(local.wMilliseconds / 10)};
  return ClockPair{time_of_day, Nanoseconds(ticks.QuadPart, ticks_per_second.QuadPart)};
}
