// What the user is told about the evaluator that draws: the --evaluators
// report, and the refusal of a TESMIROV_EVALUATOR that names none this CPU
// runs.
#pragma once

#include <optional>
#include <string>

#include "fractal/evaluators/evaluator_choice.h"

// Which evaluators this CPU runs, what the measurement found and which one
// draws, a line each.
std::string EvaluatorReport(const EvaluatorChoice& choice);

// One line for standard error when the forced name is not an evaluator this
// CPU runs, naming those it runs; no value otherwise. The forced name is shown
// with every byte outside printable ASCII as \xHH and a backslash as two.
std::optional<std::string> EvaluatorRefusal(const EvaluatorChoice& choice);
