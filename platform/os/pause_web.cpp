// The pause on a web page: the program sleeps against the page's monotonic
// clock, in as many sleeps as it takes. (Emscripten's clock_nanosleep takes
// every time as relative, TIMER_ABSTIME or not, so the POSIX pause would sleep
// for the clock's whole reading.)
#include <emscripten/emscripten.h>

#include "platform/os/page_wait.h"
#include "platform/os/pause.h"

void Pause(int milliseconds) {
  const double until = emscripten_get_now() + milliseconds;
  for (double left = milliseconds; left > 0; left = until - emscripten_get_now()) SleepOnPage(left);
}
