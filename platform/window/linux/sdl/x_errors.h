// Our handlers for the errors of SDL's X11 connection. Internal to the
// window's files; installed and removed on the window thread.
#pragma once

// A failed request is ignored, a lost connection ends the process with a line
// on standard error (ReportLostDisplay). The first goes in before SDL_Init,
// the second after it; RestoreXHandlers puts back the handlers each replaced,
// of those set, once SDL has shut down.
void IgnoreXErrors();
void EndOnLostXDisplay();
void RestoreXHandlers();

// How many requests have failed so far: a request followed by XSync failed
// where the count grew.
unsigned long FailedXRequests();
