// The window thread's loop: events in, changed pixels out at the display's
// pace, and sleep while nothing changes.
#include "platform/window_serve.h"

#include <mutex>

namespace {

// About one display refresh.
constexpr Uint32 kPresentIntervalMs = 16;

// Guarded, so a wake-up never reaches SDL while the thread shuts it down.
std::mutex g_wake_mutex;
Uint32 g_wake_event = 0;

}  // namespace

void Take(const SDL_Event& event, Requests& requests) {
  if (event.type == SDL_QUIT) requests.closed = true;
  if (event.type != SDL_WINDOWEVENT) return;  // keys, mouse: no effect
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      requests.closed = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      requests.resized = requests.repaint = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      requests.repaint = true;
      break;
    default:
      break;
  }
}

void SetWakeEvent(Uint32 type) {
  const std::lock_guard<std::mutex> lock(g_wake_mutex);
  g_wake_event = type;
}

void WakeWindowThread() {
  const std::lock_guard<std::mutex> lock(g_wake_mutex);
  if (g_wake_event == 0) return;
  SDL_Event event{};
  event.type = g_wake_event;
  // A full queue fails the push but wakes the thread all the same.
  SDL_PushEvent(&event);
}

// While pixels arrive, what changed is presented once per present interval;
// once a present finds nothing new, the thread waits without a time limit
// until an event or the next pixel wakes it.
//
// A pixel stored just as the thread took the pending flag may have found the
// flag still set and not woken the thread: so the thread goes to sleep only
// after a present that found the flag clear, one interval after the last one
// that found it set.
void ServeWindow(Painter& painter, GraphSurface& surface, Requests& requests,
                 const std::atomic<bool>& quit) {
  Uint64 next_present = SDL_GetTicks64() + kPresentIntervalMs;
  bool drawing = true;
  while (!quit.load(std::memory_order_acquire)) {
    SDL_Event event;
    int got;
    if (drawing || requests.repaint) {
      const Uint64 now = SDL_GetTicks64();
      got = SDL_WaitEventTimeout(&event,
                                 now >= next_present ? 0 : static_cast<int>(next_present - now));
    } else {
      got = SDL_WaitEvent(&event);
    }
    for (; got != 0; got = SDL_PollEvent(&event)) Take(event, requests);
    if (requests.closed || painter.Lost()) return;
    if (requests.resized) painter.Detach();
    if (surface.pending.load(std::memory_order_relaxed)) drawing = true;
    if (requests.repaint) {
      surface.pending.store(false, std::memory_order_seq_cst);
      requests.repaint = !painter.PaintAll();
      requests.resized = false;
      drawing = true;
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    } else if (drawing && SDL_GetTicks64() >= next_present) {
      const bool was_pending = surface.pending.exchange(false, std::memory_order_acq_rel);
      requests.repaint = !painter.PaintChanged();
      drawing = was_pending || painter.changed() || painter.owed();
      next_present = SDL_GetTicks64() + kPresentIntervalMs;
    }
  }
}
