// The pause sleeps on the monotonic clock, so changes of the time of day do not
// stretch or cut it.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/pause.h"

void Pause(int milliseconds) {
  timespec until{};
  if (clock_gettime(CLOCK_MONOTONIC, &until) != 0) {
    std::perror("tesmirov: reading the monotonic clock");
    std::abort();
  }
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (until.tv_nsec >= 1'000'000'000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1'000'000'000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
