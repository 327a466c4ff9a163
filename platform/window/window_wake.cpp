// The one way the window thread is woken.
#include "platform/window/window_wake.h"

#include <mutex>
#include <utility>

namespace {

// Guarded, so a wake-up never reaches the display while the thread shuts it
// down.
std::mutex g_waker_mutex;
std::function<void()> g_waker;

}  // namespace

void SetWaker(std::function<void()> waker) {
  const std::lock_guard<std::mutex> lock(g_waker_mutex);
  g_waker = std::move(waker);
}

void WakeWindowThread() {
  const std::lock_guard<std::mutex> lock(g_waker_mutex);
  if (g_waker) g_waker();
}
