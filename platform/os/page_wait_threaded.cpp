// The program's waits in the threaded build: its thread, a worker, blocks on a
// word of the memory it shares with the page, which the page wakes.
#include <emscripten/threading.h>

#include <cmath>

#include "platform/os/page_wait.h"

void AwaitPage(const std::atomic<int32_t>& state) {
  // The futex takes the word's address; the page writes it with Atomics.
  auto* word = const_cast<std::atomic<int32_t>*>(&state);
  while (state.load(std::memory_order_acquire) == 0) emscripten_futex_wait(word, 0, INFINITY);
}

void SleepOnPage(double milliseconds) {
  static std::atomic<int32_t> never_set{0};
  emscripten_futex_wait(&never_set, 0, milliseconds);
}

// The page copies the drawn columns on its own thread, at its own pace.
void (*const kBetweenColumns)() = nullptr;
