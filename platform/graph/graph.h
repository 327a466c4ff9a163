// The Graph library: a palette-based drawing surface shown in a desktop window.
//
// Threads: every function here is called from the program's thread only. The
// window is served by a thread of the library's own (it pumps events, repaints
// and presents; on a web page the page's own thread), which the program never
// sees. Pixels cross to that thread through atomics, and the window thread
// shows what changed at the display's pace. PutPixel takes no lock and makes
// no system call, except for the first pixel after the window thread has taken
// the last ones: that one wakes the thread (under a mutex on Linux, with an SDL
// event or an eventfd write; with a posted message on Windows; on a web page
// nothing is woken, as the page looks for changes on each animation frame).
// A page without threads runs the program on its own thread: there the first
// pixel of each column lets the page take its turn, every few milliseconds.
#pragma once

#include <cstdint>

// Driver selector values. kDetect asks InitGraph to pick the mode itself.
inline constexpr int16_t kDetect = 0;
inline constexpr int16_t kWindowDriver = 1;
inline constexpr int16_t kMemoryDriver = 2;

// Status values reported by GraphResult.
inline constexpr int16_t kGrOk = 0;
inline constexpr int16_t kGrNoInitGraph = -1;
inline constexpr int16_t kGrNotDetected = -2;

// Opens the graphics surface. With kDetect it opens the window: maximized on
// the primary screen, its drawing surface the maximized client area, black, and
// painted once before InitGraph returns. Sets `driver` and `mode` to the mode
// chosen (on failure `driver` to the error status). A window that cannot be
// made is reported to the user; GraphResult then says so.
void InitGraph(int16_t& driver, int16_t& mode, const char* path);

// Returns the status of the last operation and resets it to kGrOk.
int16_t GraphResult();

// Shuts the window and returns when it has gone; at once if the user has
// already closed it.
void CloseGraph();

// Sets the pixel at column x, row y (origin top-left) to palette colour
// `colour`, replacing what was there. Positions outside the surface, and every
// pixel after the user has closed the window, are discarded silently. Without
// an open surface it reports "not in graphics mode" and ends the process with
// exit status 1.
void PutPixel(int16_t x, int16_t y, uint16_t colour);

// Returns the palette colour at (x, y); 0 outside the surface or when no
// surface is open.
uint16_t GetPixel(int16_t x, int16_t y);

// The last column and row of the surface; -1 when no surface is open.
int GetMaxX();
int GetMaxY();

// Test seam: makes the next InitGraph open an in-memory surface of this size
// instead of a window (driver kMemoryDriver). Nothing is shown.
void UseMemoryGraph(int width, int height);
