// The program's waits in the single-thread build, where it runs on the page's
// own thread: each returns to the browser (Asyncify unwinds the program's
// stack), and the program resumes where it was once the page has done what
// it waited for (page_wait_single_thread.js).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/os/page_wait.h"

extern "C" {
// Resumes once the page has signalled the word at `state`.
void tesmirov_await_page(const int32_t* state);
// Resumes once the browser has run what was queued before it: a rendering of
// the page among them, where one is due.
void tesmirov_yield_to_page();
}

namespace {

// How long the program computes between two turns of the page's: at least
// kComputeMs, which lets the page show the columns drawn on each animation
// frame at 60 Hz and more, and at least kComputeShare times as long as the
// page's last turn took. A turn costs the program a few microseconds of its
// own (the unwinding and the resuming) besides the page's showing what was
// drawn, which takes a millisecond or two in Chromium and Firefox, but 40 ms
// in WebKitGTK where it paints in software on a busy core: there the program
// computes the longer, so that the page's turns take at most a fifth of the
// time.
constexpr double kComputeMs = 8;
constexpr double kComputeShare = 4;

// When the program last came back from the page, and how long it computes
// from then on before the page's next turn.
double g_resumed_at = 0;
double g_compute_ms = kComputeMs;

}  // namespace

void AwaitPage(const std::atomic<int32_t>& state) {
  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
  while (state.load(std::memory_order_acquire) == 0)
    tesmirov_await_page(reinterpret_cast<const int32_t*>(&state));
  g_resumed_at = emscripten_get_now();
}

void SleepOnPage(double milliseconds) {
  emscripten_sleep(static_cast<unsigned>(std::ceil(milliseconds)));
  g_resumed_at = emscripten_get_now();
}

namespace {

void TakeTurn() {
  const double left_at = emscripten_get_now();
  if (left_at - g_resumed_at < g_compute_ms) return;
  tesmirov_yield_to_page();
  g_resumed_at = emscripten_get_now();
  g_compute_ms = std::max(kComputeMs, kComputeShare * (g_resumed_at - left_at));
}

}  // namespace

void (*const kBetweenColumns)() = TakeTurn;
