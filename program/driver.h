// The whole course of a run: the dialogue, the window, the 100 frames with
// their timing report and pauses, and the end.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>

#include "fractal/frame_raster.h"
#include "platform/os/clock.h"

inline constexpr int16_t kFirstZoom = 1;
inline constexpr int16_t kLastZoom = 100;
inline constexpr int kPauseMs = 1000;

// What the run reaches outside itself. The program passes the console, the
// clocks, the pause, the frame raster and the run-time error report; tests pass
// stand-ins. The Graph library is called directly (tests open an in-memory
// surface with UseMemoryGraph).
struct RunPlatform {
  std::istream& input;
  std::ostream& output;
  std::function<void()> clear_console;  // writes to `output`, which the run flushes
  std::function<ClockPair()> read_clocks;
  std::function<void(int milliseconds)> pause;
  std::function<void(int16_t zoom, SamplingMode mode)> render;
  // Reports a failed console read or write; the program's report never
  // returns. Plain function pointer, so that the report's first address is
  // the call in the run itself.
  void (*run_error)(int number);
};

// Runs the program: writes the banner and the prompt, reads the sampling mode,
// opens the graphics window, clears the console, draws zoom 1..100 (each frame
// bracketed by two readings of the clocks, then its report line, then a pause
// of kPauseMs), closes the window and returns 0. An answer that is not a number,
// or input that ends before one, is reported as kInvalidNumber before any
// window is opened; output that cannot be written as kWriteError. After such a
// report, if it returns, the run returns the error number at once.
int RunTesmirov(const RunPlatform& platform);
