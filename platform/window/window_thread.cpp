// The window thread's life: started with the window, joined once the window
// has gone, or left behind where it can go no further (only the program's
// thread starts, joins and leaves it), and the one way it fails to make the
// window.
#include "platform/window/window_thread.h"

#include <cassert>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "platform/graph/graph_window.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

std::thread g_thread;
// Set by the window thread as it goes: false where it ends, true where it
// stays behind (AbandonWindowThread).
std::promise<bool> g_left;
std::future<bool> g_left_future;

// Waits until the window thread has gone or stays behind, and joins or
// leaves it.
void FinishThread() {
  if (g_left_future.get()) {
    g_thread.detach();
  } else {
    g_thread.join();
  }
}

}  // namespace

void AbandonWindowThread() {
  g_left.set_value(true);
  std::promise<void> never;
  never.get_future().wait();
  std::abort();  // not reached: the wait has no end
}

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  assert(!g_thread.joinable() && "OpenGraphWindow needs the previous window closed first.");
  SurfaceOpened opened;
  std::future<std::shared_ptr<GraphSurface>> surface = opened.get_future();
  g_left = std::promise<bool>();
  g_left_future = g_left.get_future();
  try {
    g_thread = std::thread([opened = std::move(opened)]() mutable {
      RunWindow(std::move(opened));
      g_left.set_value(false);
    });
  } catch (const std::system_error&) {
    // The user's limit of processes and threads is reached (or memory for a
    // stack is short): there is no thread to report from, so this one does.
    NoteFailure(kNoThreadLeft);
    ReportFailure(kCreationFailed, nullptr);
    return nullptr;
  }
  std::shared_ptr<GraphSurface> result = surface.get();
  if (result == nullptr) FinishThread();
  return result;
}

void FailOpening(SurfaceOpened& opened, const char* text, MessageBoxShower message_box) {
  ReportFailure(text, message_box);
  opened.set_value(nullptr);
}

void CloseGraphWindow() {
  if (!g_thread.joinable()) return;
  QuitWindow();
  FinishThread();
}
