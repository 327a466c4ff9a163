// The window thread's life: started with the window, joined once the window
// has gone. Only the program's thread starts and joins it.
#include "platform/window/window_thread.h"

#include <cassert>
#include <system_error>
#include <thread>

#include "platform/graph/graph_window.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"

namespace {

std::thread g_thread;

}  // namespace

std::shared_ptr<GraphSurface> OpenGraphWindow() {
  assert(!g_thread.joinable() && "OpenGraphWindow needs the previous window closed first.");
  SurfaceOpened opened;
  std::future<std::shared_ptr<GraphSurface>> surface = opened.get_future();
  try {
    g_thread = std::thread(RunWindow, std::move(opened));
  } catch (const std::system_error&) {
    // The user's limit of processes and threads is reached (or memory for a
    // stack is short): there is no thread to report from, so this one does.
    NoteFailure(kNoThreadLeft);
    ReportFailure(kCreationFailed, nullptr);
    return nullptr;
  }
  std::shared_ptr<GraphSurface> result = surface.get();
  if (result == nullptr) g_thread.join();
  return result;
}

void CloseGraphWindow() {
  if (!g_thread.joinable()) return;
  QuitWindow();
  g_thread.join();
}
