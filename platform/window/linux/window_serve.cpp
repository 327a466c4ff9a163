// The window thread's loop: events in, changed pixels out at the display's
// pace, and sleep while nothing changes.
#include "platform/window/linux/window_serve.h"

#include <chrono>

#include "platform/window/window_pacing.h"
#include "platform/window/window_report.h"
#include "platform/window/window_wake.h"

// While pixels arrive, what changed is presented once per present interval;
// once a present finds nothing new (KeepPresenting), the thread waits without
// a time limit until an event or the next pixel wakes it.
void ServeWindow(Painter& painter, GraphSurface& surface, Requests& requests,
                 const std::atomic<bool>& quit, const WaitForEvents& wait) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_present = Clock::now() + kPresentInterval;
  bool drawing = true;
  while (!quit.load(std::memory_order_acquire)) {
    if (drawing || requests.repaint) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_present - Clock::now());
      wait(static_cast<int>(std::max<long long>(left.count(), 0)), requests);
    } else {
      wait(-1, requests);
    }
    if (requests.closed || painter.Lost()) return;
    if (requests.resized) painter.Detach();
    if (surface.pending.load(std::memory_order_relaxed)) drawing = true;
    if (requests.repaint) {
      surface.pending.store(false, std::memory_order_seq_cst);
      requests.repaint = !painter.PaintAll();
      requests.resized = false;
      drawing = true;
      next_present = Clock::now() + kPresentInterval;
    } else if (drawing && Clock::now() >= next_present) {
      const bool was_pending = surface.pending.exchange(false, std::memory_order_acq_rel);
      requests.repaint = !painter.PaintChanged();
      drawing = KeepPresenting(was_pending, painter.changed() || painter.owed());
      next_present = Clock::now() + kPresentInterval;
    }
  }
}

bool HandOverAndServe(Painter& painter, Requests& requests, SurfaceOpened& opened,
                      const std::atomic<bool>& quit, const WaitForEvents& wait) {
  // A store attached while the window was placed is already at its size: on
  // Wayland, attaching anew would make every buffer again.
  if (!painter.attached() && !painter.Attach()) return false;
  auto surface = std::make_shared<GraphSurface>(painter.width(), painter.height());
  surface->wake = WakeWindowThread;
  painter.Show(surface.get());
  if (!painter.PaintAll()) {
    NoteFailure("the window's first picture could not be sent to the display");
    return false;
  }
  // Closed by the user already while it was being maximized: the program still
  // gets its surface, and the window goes at once.
  if (requests.closed) surface->shown.store(false, std::memory_order_relaxed);
  // The first paint covers everything asked for so far.
  requests.resized = requests.repaint = false;
  opened.set_value(surface);
  ServeWindow(painter, *surface, requests, quit, wait);
  surface->shown.store(false, std::memory_order_relaxed);
  return true;
}
