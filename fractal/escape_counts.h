// Escape counts of many points at once, for drawing whole columns quickly.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"
#include "fractal/evaluators/evaluator_choice.h"

// Sets counts[i] to EscapeCount(points[i]) for every i; `counts` must be at
// least as long as `points`. The points are evaluated many at a time, side
// by side, so that the floating-point units work on one while waiting for
// another. Each point still takes every pass of EscapeCount, every one from
// z = 0; the vector evaluators reach the rule's results by other operations
// (evaluators/vector_step.h), bit for bit, so every count is EscapeCount's.
void EscapeCounts(std::span<const Complex> points, std::span<int16_t> counts);

// Sets orbits[i] to IterateOrbit(points[i], n) for every i, computed side by
// side as EscapeCounts computes each pass; `orbits` must be at least as long
// as `points`.
void IterateOrbits(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);

// The choice of evaluator behind EscapeCounts and IterateOrbits (and so
// RenderFrame), made the first time any of the three is called: the one the
// environment variable TESMIROV_EVALUATOR names, or, where it is unset or
// empty, the fastest this CPU runs, by measurement (a few milliseconds).
// Where it names none that this CPU runs, `chosen` is nullptr and the first
// evaluator of the list that the CPU runs draws. Call it before timing
// anything that draws.
const EvaluatorChoice& EvaluatorInUse();
