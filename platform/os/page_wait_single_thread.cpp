// The program's waits in the single-thread build, where it runs on the page's
// own thread: each returns to the browser (Asyncify unwinds the program's
// stack), and the program resumes where it was once the page has done what
// it waited for (page_wait_single_thread.js).
#include <emscripten/emscripten.h>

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

// How long the program computes between two turns of the page's. A turn costs
// a few microseconds of the program's own (the unwinding and the resuming)
// besides the page's showing what was drawn; 8 ms lets the page show each
// animation frame's columns at 60 Hz and more.
constexpr double kComputeMs = 8;

// When the program last came back from the page.
double g_resumed_at = 0;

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
  if (emscripten_get_now() - g_resumed_at < kComputeMs) return;
  tesmirov_yield_to_page();
  g_resumed_at = emscripten_get_now();
}

}  // namespace

void (*const kBetweenColumns)() = TakeTurn;
