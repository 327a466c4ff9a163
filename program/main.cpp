// Tesmirov: an animated zoom into the Mandelbrot set, timed frame by frame.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/pause.h"
#include "platform/standard_descriptors.h"
#include "program/driver.h"
#include "program/runtime_error.h"

int main() {
  OpenStandardDescriptors();
  const RunPlatform platform{ConsoleInput(), ConsoleOutput(), ClearConsole, ReadClock,
                             Pause,          RenderFrame,     RuntimeError};
  return RunTesmirov(platform);
}
