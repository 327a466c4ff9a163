// The usage text and the version line. The usage text follows the manual page
// (man/tesmirov.1.in); keep the two in step.
#include "program/command_line.h"

#include <string_view>

#include "fractal/escape_counts.h"
#include "platform/os/escaped_text.h"
#include "program/evaluator_report.h"
#include "program/runtime_error.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: tesmirov [--help | --version | --evaluators]\n"
    "\n"
    "Draws an animated zoom into the Mandelbrot set in a graphics window and\n"
    "prints how long each of its 100 frames took to draw, to show what sampling\n"
    "the pixels saves.\n"
    "\n"
    "It asks one question on the terminal:\n"
    "  optymalizacja [1-slabo,2-mocno,inny - brak]:\n"
    "Answer 1 to draw one pixel in four, 2 to draw one pixel in sixteen, or any\n"
    "other number to draw every pixel. After each frame it prints the time the\n"
    "frame took (\"narysowano w: \" and the seconds) and pauses for a second.\n"
    "\n"
    "It needs a graphical display (X11 or Wayland).\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "  --evaluators\n"
    "             time the evaluators this CPU runs, show which one draws, and exit\n"
    "\n"
    "Environment:\n"
    "  TESMIROV_EVALUATOR  x87, avx512, fma or integer: draw with that evaluator\n"
    "                      instead of the fastest (status 2 if this CPU has none\n"
    "                      of that name)\n"
    "\n"
    "Exit status:\n"
    "  0    the run is complete (also when the window was closed early)\n"
    "  1    the window could not be opened (no graphical display)\n"
    "  2    an argument it does not take, or an evaluator this CPU does not run\n"
    "  101  the output could not be written\n"
    "  106  the answer is not a number, or the input ended before one\n";

constexpr std::string_view kVersion = "tesmirov " TESMIROV_VERSION "\n";

int Write(std::string_view text, std::ostream& out, std::ostream& err) {
  if (out << text << std::flush) return 0;
  err << "tesmirov: cannot write to standard output\n" << std::flush;
  return kWriteError;
}

}  // namespace

std::optional<int> HandleCommandLine(std::span<char* const> arguments, std::ostream& out,
                                     std::ostream& err) {
  if (arguments.empty()) return std::nullopt;
  // One option alone; with more than one, the second is the one not taken.
  const std::string_view first = arguments[0];
  if (arguments.size() == 1 && first == "--help") return Write(kUsage, out, err);
  if (arguments.size() == 1 && first == "--version") return Write(kVersion, out, err);
  if (arguments.size() == 1 && first == "--evaluators") {
    const EvaluatorChoice& choice = EvaluatorInUse();
    if (const auto refusal = EvaluatorRefusal(choice)) {
      err << *refusal << std::flush;
      return kUsageError;
    }
    return Write(EvaluatorReport(choice), out, err);
  }
  const bool known = first == "--help" || first == "--version" || first == "--evaluators";
  const std::string_view rejected = known ? std::string_view(arguments[1]) : first;
  err << "tesmirov: unrecognized argument '" << Escaped(rejected) << "'\n"
      << "Try 'tesmirov --help' for more information.\n"
      << std::flush;
  return kUsageError;
}
