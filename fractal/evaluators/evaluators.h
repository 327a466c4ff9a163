// The evaluators behind EscapeCounts and IterateOrbits, one per instruction
// set, listed once (evaluator_list.def): the dispatch, the measured choice,
// the tests and the benchmarks all walk that list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fractal/escape_time.h"

// The test seams of an evaluator on lanes (vector_evaluator_test_helper.h).
struct VectorEvaluatorProbes;

// An evaluator's entry, which its unit defines.
struct Evaluator {
  const char* name;  // "avx512", "x87", "fma", "wasm" or "integer"
  const char* unit;  // the instruction set it needs, as a user names it
  // Whether this CPU (and its operating system) runs it.
  bool (*available)();
  // Sets counts[i] to EscapeCount(points[i]) for every i.
  void (*escape_counts)(std::span<const Complex> points, std::span<int16_t> counts);
  // Sets orbits[i] to IterateOrbit(points[i], n) for every i.
  void (*iterate_orbits)(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
  // Its step's pieces one at a time, for the tests; nullptr for an evaluator
  // that is not written over a lane set. Drawing never uses them.
  const VectorEvaluatorProbes* probes = nullptr;
};

// Every evaluator of this build; where two measure alike, the earlier in
// the list draws (evaluator_choice.h). Each computes exactly the counts and
// orbits of EscapeCount and IterateOrbit, and expects the rounding settings
// of EnsureRoundingRule on the calling thread.
std::span<const Evaluator> Evaluators();

// The evaluator of that name in this build, or nullptr.
const Evaluator* FindEvaluator(std::string_view name);
