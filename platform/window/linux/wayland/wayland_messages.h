// Where the Wayland client library's and libdecor's messages go: they are for
// whoever debugs the window, not for the program's standard error, and are
// shown there only where TESMIROV_WAYLAND_DEBUG is set. Internal to the
// Wayland window's files; used on the window thread.
#pragma once

struct libdecor;
struct libdecor_interface;
struct wl_display;

// Whether the messages are shown: TESMIROV_WAYLAND_DEBUG is set.
bool WaylandDebug();

// Hands the Wayland client library's messages to us, from the next connection
// on: each becomes a line "wayland: ...", shown where WaylandDebug.
void CatchWaylandMessages();

// libdecor_new, with what libdecor writes to standard error while it starts
// ("No plugins found, falling back on no decorations" where it has no plugin)
// caught: each line becomes "libdecor: ...", shown where WaylandDebug. Only
// the calling thread may write to standard error meanwhile. nullptr, with the
// reason noted (NoteFailure), where libdecor_new fails or no descriptors are
// left to catch its messages with: then it is not started.
libdecor* NewDecor(wl_display* display, const libdecor_interface* interface);
