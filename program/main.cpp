// Tesmirov: an animated zoom into the Mandelbrot set, timed frame by frame.
#include <cstdlib>
#include <iostream>
#include <span>

#include "fractal/escape_counts.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/pause.h"
#include "platform/os/standard_descriptors.h"
#include "program/command_line.h"
#include "program/driver.h"
#include "program/evaluator_report.h"
#include "program/runtime_error.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  EndOnConsoleInterrupt();
  // argv[0] is the program's name, when there is one at all.
  const auto arguments = std::span<char* const>(argv, argc).subspan(argc > 0 ? 1 : 0);
  if (const auto status = HandleCommandLine(arguments, std::cout, std::cerr)) return *status;
  // The evaluator is chosen (and timed) here, before the prompt and so before
  // the first clock reading: no frame's time includes the choice.
  if (const auto refusal = EvaluatorRefusal(EvaluatorInUse())) {
    std::cerr << *refusal << std::flush;
    return kUsageError;
  }
  const RunPlatform platform{ConsoleInput(), ConsoleOutput(), ClearConsole, ReadClocks,
                             Pause,          RenderFrame,     RuntimeError};
  // Ended through exit rather than by returning, as the C++ run-time would
  // end it: where the program runs on a web page's own thread, main has
  // returned to the browser at its first wait, long before the run is over.
  std::exit(RunTesmirov(platform));
}
