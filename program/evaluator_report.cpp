// The --evaluators report and the refusal of an unknown evaluator.
#include "program/evaluator_report.h"

#include <cstdio>

#include "platform/os/escaped_text.h"

namespace {

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.3f ms", seconds * 1e3);
  return text;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string EvaluatorReport(const EvaluatorChoice& choice) {
  if (!choice.forced.empty()) {
    return "TESMIROV_EVALUATOR=" + choice.forced + ": " + choice.chosen->name + " draws (" +
           choice.chosen->unit + "), not measured\n";
  }
  std::string report = "Evaluators this CPU runs, each timed drawing one column of frame " +
                       std::to_string(kTimedZoom) + ":\n";
  for (const EvaluatorTiming& timing : choice.timings) {
    report += "  " + Padded(timing.evaluator->name, 8) + Milliseconds(timing.seconds) + "  " +
              Padded(timing.evaluator->unit, 20) +
              (timing.evaluator == choice.chosen ? "  draws" : "") + "\n";
  }
  for (const EvaluatorTiming& timing : choice.left_out) {
    report += "  " + Padded(timing.evaluator->name, 8) + "left out, " +
              Milliseconds(timing.seconds).substr(1) + " on the " +
              std::to_string(kFirstRoundPoints) + " slowest points alone\n";
  }
  char total[64];
  std::snprintf(total, sizeof total, "Measured in %.1f ms, before the first frame.\n",
                choice.measuring_seconds * 1e3);
  return report + total;
}

std::optional<std::string> EvaluatorRefusal(const EvaluatorChoice& choice) {
  if (choice.chosen != nullptr) return std::nullopt;
  return "tesmirov: TESMIROV_EVALUATOR=" + Escaped(choice.forced) +
         " is not an evaluator this CPU runs; it runs: " + AvailableEvaluatorNames(Evaluators()) +
         "\n";
}
