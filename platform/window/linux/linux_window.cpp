// Linux's half of the window thread (window_thread.h): the window goes to the
// display the environment chooses (display_choice.h), served by one of the
// two back ends (back_ends.h).
#include <atomic>
#include <utility>

#include "platform/window/linux/back_ends.h"
#include "platform/window/linux/display_choice.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_thread.h"
#include "platform/window/window_wake.h"

namespace {

// Asks the window thread to finish; cleared as the thread starts.
std::atomic<bool> g_quit{false};

// Tells the user why no display could be chosen.
void FailChoice(SurfaceOpened& opened, const char* cause) {
  NoteFailure(cause);
  FailOpening(opened, kCreationFailed, nullptr);
}

}  // namespace

void RunWindow(SurfaceOpened opened) {
  g_quit.store(false, std::memory_order_relaxed);
  switch (ChooseDisplay(ReadDisplayEnvironment())) {
    case DisplayChoice::kNone:
      FailChoice(opened, "no display to show it on: DISPLAY and WAYLAND_DISPLAY are unset");
      return;
    case DisplayChoice::kUnnamedCompositor:
      FailChoice(opened,
                 "no Wayland compositor can be named: XDG_RUNTIME_DIR is unset and "
                 "WAYLAND_DISPLAY is not an absolute path");
      return;
    case DisplayChoice::kWayland:
      RunWaylandWindow(opened, g_quit, false);
      return;
    case DisplayChoice::kWaylandThenSdl:
      if (RunWaylandWindow(opened, g_quit, true)) return;
      break;
    case DisplayChoice::kSdl:
      break;
  }
  RunSdlWindow(std::move(opened), g_quit);
}

void QuitWindow() {
  g_quit.store(true, std::memory_order_release);
  WakeWindowThread();
}
