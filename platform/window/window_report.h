// How the window's failures reach the user, on every system: the one way each
// back end reports them. Internal to the window's files; runs on the window
// thread.
#pragma once

#include <string>

// A back end's message box: shows `text` under kDefaultCaption with one OK
// button and returns once it is dismissed; false when none could be shown.
using MessageBoxShower = bool (*)(const char* text);

// Notes why the window cannot be made, in a few words of the program's own
// ("the X display :1 cannot be opened"), for the report that follows; a later
// note replaces an earlier one.
void NoteFailure(std::string cause);

// Forgets the note: the failure it explained is not reported (another display
// is tried instead).
void ClearFailureNote();

// Tells the user that the window could not be made: at once on standard error,
// `text` and a line with the cause noted last ("Graph window: " and it); then,
// where the back end has a message box (nullptr: none), `text` in it too.
// Standard error comes first, so that the terminal has said why before a box
// holds the run. Clears the note.
void ReportFailure(const char* text, MessageBoxShower message_box);

// The display went away during the run: says on standard error which one
// ("Graph window: lost the connection to X display :1"), and ends the process
// at once with status 1. The run cannot go on without its display, and an
// ordinary exit would run static destructors on the window thread while the
// program's thread is still drawing.
[[noreturn]] void ReportLostDisplay(const char* kind, const char* name);
