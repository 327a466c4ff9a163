// The handlers for a failed X request and for a lost X connection.
#include "platform/window/sdl/x_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include "platform/window/window_report.h"

namespace {

// Xlib's handler for a lost connection before ours, put back once SDL is shut.
XIOErrorHandler g_previous_io_handler = nullptr;

// Xlib's default ends the process with exit(), running static destructors on
// the window thread while the program's thread is still drawing.
int LostXDisplay(Display* display) {
  ReportLostDisplay("X", display != nullptr ? DisplayString(display) : "");
}

// Xlib's default for a failed request also ends the process with exit(). Such
// a request names a window that has already gone: one the user closed while a
// wake-up was on its way to it, on a connection the X server serves in its own
// order. The window is gone either way, so the error changes nothing.
int IgnoreXError(Display* /*display*/, XErrorEvent* error) {
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "X error %d on request %d ignored", error->error_code,
               error->request_code);
  return 0;
}

}  // namespace

// Before SDL_Init, so that SDL's own handler, which passes errors on to the
// one it found, passes them on to ours.
void IgnoreXErrors() { XSetErrorHandler(IgnoreXError); }

void EndOnLostXDisplay() { g_previous_io_handler = XSetIOErrorHandler(LostXDisplay); }

void RestoreXHandlers() { XSetIOErrorHandler(g_previous_io_handler); }
