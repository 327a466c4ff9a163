// The handlers for a failed X request and for a lost X connection.
#include "platform/window/linux/sdl/x_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>

#include "platform/window/window_report.h"

namespace {

// Xlib's handlers before ours (whichever each replaced, the default one or a
// handler of the process's own), put back once SDL is shut.
XErrorHandler g_previous_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
bool g_handler_set = false;
bool g_io_handler_set = false;

// Failed requests so far. The handler is the process's: it also runs for the
// requests of any other X connection in it (the tests' own).
std::atomic<unsigned long> g_failed_requests{0};

// Xlib's default ends the process with exit(), running static destructors on
// the window thread while the program's thread is still drawing.
int LostXDisplay(Display* display) {
  ReportLostDisplay("X", display != nullptr ? DisplayString(display) : "");
}

// Xlib's default for a failed request also ends the process with exit(). Such
// a request names a window that has already gone (the user closed it, or
// another client destroyed it, while a request was on its way to it), or asks
// for what the server refuses (shared memory of a server on another machine),
// which the caller sees in the count.
int IgnoreXError(Display* /*display*/, XErrorEvent* error) {
  g_failed_requests.fetch_add(1, std::memory_order_relaxed);
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "X error %d on request %d ignored", error->error_code,
               error->request_code);
  return 0;
}

}  // namespace

// Before SDL_Init, so that SDL's own handler, which passes errors on to the
// one it found, passes them on to ours.
void IgnoreXErrors() {
  g_previous_handler = XSetErrorHandler(IgnoreXError);
  g_handler_set = true;
}

void EndOnLostXDisplay() {
  g_previous_io_handler = XSetIOErrorHandler(LostXDisplay);
  g_io_handler_set = true;
}

unsigned long FailedXRequests() { return g_failed_requests.load(std::memory_order_relaxed); }

void RestoreXHandlers() {
  if (g_io_handler_set) XSetIOErrorHandler(g_previous_io_handler);
  if (g_handler_set) XSetErrorHandler(g_previous_handler);
  g_io_handler_set = g_handler_set = false;
}
