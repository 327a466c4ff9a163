// The pause sleeps on the monotonic clock, so changes of the time of day do not
// stretch or cut it.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/pause.h"

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

timespec Monotonic() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    std::perror("tesmirov: reading the monotonic clock");
    std::abort();
  }
  return now;
}

// What is left from `now` until `until`; false when nothing is.
bool Left(const timespec& now, const timespec& until, timespec& left) {
  left.tv_sec = until.tv_sec - now.tv_sec;
  left.tv_nsec = until.tv_nsec - now.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_sec -= 1;
    left.tv_nsec += kNanosecondsPerSecond;
  }
  return left.tv_sec > 0 || (left.tv_sec == 0 && left.tv_nsec > 0);
}

}  // namespace

void Pause(int milliseconds) {
  timespec until = Monotonic();
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (until.tv_nsec >= kNanosecondsPerSecond) {
    until.tv_sec += 1;
    until.tv_nsec -= kNanosecondsPerSecond;
  }
  int result;
  while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
  }
  if (result == 0) return;
  // Where the sleep until a time of the monotonic clock is refused (a library
  // that wraps the clocks, such as libfaketime with the monotonic clock left
  // alone, fails it with EINVAL), relative sleeps cover what is left of it.
  for (timespec left; Left(Monotonic(), until, left);) {
    if (nanosleep(&left, nullptr) != 0 && errno != EINTR) {
      std::perror("tesmirov: pausing");
      std::abort();
    }
  }
}
