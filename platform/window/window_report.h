// How the window's failures reach the user, on every system: the one way each
// back end reports them. Internal to the window's files; runs on the window
// thread.
#pragma once

// A back end's message box: shows `text` under kDefaultCaption with one OK
// button and returns once it is dismissed; false when none could be shown.
using MessageBoxShower = bool (*)(const char* text);

// Tells the user that the window could not be made on a display that is there:
// in `message_box` where the back end has one (nullptr: none) and it can be
// shown, else on standard error.
void ReportFailure(const char* text, MessageBoxShower message_box);

// With no display to show a window on, kCreationFailed goes to standard error.
void ReportNoDisplay();

// The display went away during the run: says on standard error which one
// ("Graph window: lost the connection to X display :1"), and ends the process
// at once with status 1. The run cannot go on without its display, and an
// ordinary exit would run static destructors on the window thread while the
// program's thread is still drawing.
[[noreturn]] void ReportLostDisplay(const char* kind, const char* name);
