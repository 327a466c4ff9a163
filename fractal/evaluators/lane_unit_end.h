// The common end of a unit of a lane set, in its target region, after its
// lane set: the check of the lane set (lane_set.h), then the step, the
// passes over it and the test seams, compiled for this unit's lanes in its
// unnamed namespace. It defines, for the unit's entry,
//   EscapeCountsOfLanes(points, counts) and IterateOrbitsOnLanes(points, n,
//     orbits): the evaluator's two entry points;
//   kLaneProbes: its test seams (vector_evaluator_test_helper.h).
// The unit then closes its target region (target_end.h). No #pragma once:
// the end of one unit.

namespace {

// The check, the step, then the passes over it, then the test seams: in
// this order.
// clang-format off
#include "fractal/evaluators/lane_set.h"
#include "fractal/evaluators/vector_step.h"
#include "fractal/evaluators/vector_passes.h"
#include "fractal/evaluators/vector_probes.h"
// clang-format on

// EscapeCountsOnLanes without the tests' orbits.
void EscapeCountsOfLanes(std::span<const Complex> points, std::span<int16_t> counts) {
  EscapeCountsOnLanes(points, counts);
}

constexpr VectorEvaluatorProbes kLaneProbes = {kWidth,
                                               OrbitStepsOnLanes,
                                               EscapeCountsAndOrbitsOnLanes,
                                               RoundedProductsOnLanes,
                                               RoundedSumsOnLanes,
                                               FastStepKernelOnLanes};

}  // namespace
