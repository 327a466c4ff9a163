// The handlers for a failed X request and for a lost X connection.
#include "platform/window/linux/sdl/x_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>

#include "platform/window/window_report.h"

namespace {

// Xlib's handler for a lost connection before ours, put back once SDL is shut.
XIOErrorHandler g_previous_io_handler = nullptr;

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
void IgnoreXErrors() { XSetErrorHandler(IgnoreXError); }

void EndOnLostXDisplay() { g_previous_io_handler = XSetIOErrorHandler(LostXDisplay); }

unsigned long FailedXRequests() { return g_failed_requests.load(std::memory_order_relaxed); }

void RestoreXHandlers() { XSetIOErrorHandler(g_previous_io_handler); }
