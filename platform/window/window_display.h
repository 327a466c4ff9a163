// Which display the window goes to, and what happens when it cannot be reached
// or is lost. Internal to the window's files; runs on the window thread.
#pragma once

// The window's title, whichever display shows it.
inline constexpr char kWindowTitle[] = "Graph window application";
// What the user is told when the window cannot be made.
inline constexpr char kCreationFailed[] = "Window creation failed";

// Whether an environment variable is set to something.
bool EnvironmentSet(const char* name);

// Whether there is a display to try at all.
bool DisplayNamed();

// Whether a Wayland compositor could be reached at all.
bool WaylandNamable();

// Whether the window goes to a Wayland compositor, and whether X11 takes over
// where none will show it.
enum class WaylandChoice {
  kNo,     // X11, or the driver SDL_VIDEODRIVER names, through SDL
  kOnly,   // SDL_VIDEODRIVER names Wayland first, or there is no X display
  kFirst,  // a Wayland session (WAYLAND_DISPLAY or WAYLAND_SOCKET) with an X display
};
WaylandChoice ChooseWayland();

// Whether SDL's current driver shows windows: a virtual one (offscreen, dummy)
// counts only when it was asked for by name.
bool DriverShowsWindows();
bool IsVirtualDriver(const char* name);

// Installs our handlers for X errors: a failed request is ignored, a lost
// connection ends the process with a line on standard error. The first goes
// in before SDL_Init, the second after it; RestoreXHandlers undoes both once
// SDL has shut down.
void IgnoreXErrors();
void EndOnLostXDisplay();
void RestoreXHandlers();

// Says which Wayland display went, and ends the process at once.
[[noreturn]] void LostWaylandDisplay();

// With no display to show a window on, the text goes to standard error.
void ReportNoDisplay();

// Tells the user that the window could not be made on a display that is
// there: a message box, or where none can be shown either, standard error.
void ReportFailure(const char* text);
