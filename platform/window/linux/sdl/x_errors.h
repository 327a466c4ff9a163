// Our handlers for the errors of SDL's X11 connection. Internal to the
// window's files; installed and removed on the window thread.
#pragma once

#include <string>

#include "platform/window/linux/connection_deadline.h"
#include "platform/window/window_thread.h"

// A failed request is ignored; a lost connection is told apart by the
// window's stage (below). Both go in before SDL_Init; RestoreXHandlers puts
// back the handlers each replaced, of those set, once SDL has shut down.
void IgnoreXErrors();
void EndOnLostXDisplay();
void RestoreXHandlers();

// What a lost connection means, from the window's stage on. Xlib's handler
// for it must not return, so where the run goes on the window thread stays
// behind (AbandonWindowThread).
// - Opening, the surface on its way through `opened`: where `deadline` has
//   passed, the display did not answer in time: "Window creation failed",
//   the cause, no surface. Otherwise the display has gone.
// - Shown: a display that still answers a connection of its own has dropped
//   only ours (XKillClient: xkill, a desktop's "force quit"), and the window
//   counts as closed by the user. Otherwise the display has gone.
// - Closing: where `deadline` has passed, the display did not let the window
//   go in time, and the run ends as it would have. Otherwise as when shown.
// - Failed: the failure has been told, and the surface handed over; nothing
//   more to say.
// A display that has gone ends the process (ReportLostDisplay).
void XWindowOpening(SurfaceOpened& opened, const ConnectionDeadline& deadline);
void XWindowShown();
void XWindowClosing(const ConnectionDeadline& deadline);
void XWindowFailed();

// The connection of the window that is shown, for BoundXWindowClosing:
// published once the window is shown, withdrawn as its closing starts, before
// anything can close the connection; on the window thread.
void PublishXConnection(int fd);
void WithdrawXConnection();

// From the program's thread as it closes the window: the window thread may
// be held in a call on a server that stopped answering during the run, not
// yet at its own deadline for the closing. Once the deadline passes from
// now, the published connection is shut down, and the window thread stays
// behind as on a closing that took too long.
void BoundXWindowClosing();

// "the X display :1 did not answer within 5 seconds", for `name`.
std::string XDisplayDidNotAnswer(const std::string& name);

// How many requests have failed so far: a request followed by XSync failed
// where the count grew.
unsigned long FailedXRequests();
