// Which of a vector evaluator's two ways of taking a step its test hooks use.
#pragma once

enum class StepPath {
  kFastWithFallback,  // as the evaluator draws: the fast path, the exact step where it fails
  kExactOnly,         // the exact step alone, the fast path's fallback
};
