// What a unit of a lane set includes, after its intrinsics' header: the
// headers of the step, the passes and the test seams it compiles over its
// lanes (lane_unit_end.h), which are included inside its unnamed namespace
// and so include nothing themselves, and the type of its entry. The unit
// then opens its target region and defines its lane set (lane_set.h).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "fractal/evaluators/evaluators.h"
#include "fractal/evaluators/guard_bounds.h"
#include "fractal/evaluators/vector_evaluator_test_helper.h"
#include "fractal/rule/orbit_step.h"
