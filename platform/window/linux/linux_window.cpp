// Linux's half of the window thread (window_thread.h): the window goes to the
// display the environment chooses (display_choice.h), served by one of the
// two back ends (back_ends.h).
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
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

// Where no session bus runs, named or in the runtime directory, says that
// none is to be used. Otherwise libdbus, which SDL starts on X11 and libdecor
// on Wayland, would have `dbus-launch --autolaunch` start one for the X
// display: that bus would outlive the program, and where one is already
// there, dbus-launch takes three seconds to give up its own. A bus that is
// there is used as before.
void LeaveNoBusBehind() {
  if (EnvironmentSet("DBUS_SESSION_BUS_ADDRESS")) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat bus;
  if (runtime != nullptr && runtime[0] == '/' &&
      stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
    return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// A write on a connection that the display has dropped (XKillClient: xkill,
// a desktop's "force quit") raises SIGPIPE in the writing thread, and its
// default action would end the process before Xlib saw the connection lost.
// Blocked on the window thread alone, the write fails instead, and the loss
// is told apart as any other (x_errors.h); the program's thread keeps
// SIGPIPE's default for its standard output.
void KeepPipeSignalOff() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Fails only for a `how` other than the three: nothing to do about it.
  static_cast<void>(pthread_sigmask(SIG_BLOCK, &pipe, nullptr));
}

// Tells the user why no display could be chosen.
void FailChoice(SurfaceOpened& opened, const char* cause) {
  NoteFailure(cause);
  FailOpening(opened, kCreationFailed, nullptr);
}

}  // namespace

void RunWindow(SurfaceOpened opened) {
  g_quit.store(false, std::memory_order_relaxed);
  KeepPipeSignalOff();
  LeaveNoBusBehind();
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
  BoundSdlWindowClosing();
}
