// The pause on a web page: the program's thread, a worker, sleeps on a word of
// shared memory that nothing wakes, against the page's monotonic clock.
// (Emscripten's clock_nanosleep takes every time as relative, TIMER_ABSTIME
// or not, so the POSIX pause would sleep for the clock's whole reading.)
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstdint>

#include "platform/os/pause.h"

void Pause(int milliseconds) {
  static std::atomic<int32_t> never_set{0};
  const double until = emscripten_get_now() + milliseconds;
  for (double left = milliseconds; left > 0; left = until - emscripten_get_now())
    emscripten_futex_wait(&never_set, 0, left);
}
