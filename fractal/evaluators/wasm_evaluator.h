// The escape-time evaluator on WebAssembly's 128-bit vectors: the x87 unit's
// results exactly, two points to a vector (vector_step.h), with products
// split by Veltkamp and Dekker, as wasm has no fused multiply-add.
#pragma once

#include <cstdint>
#include <span>

#include "fractal/escape_time.h"

// Whether this engine runs it: every engine that runs the build, whose
// module holds these vector instructions and would not load without them.
bool WasmAvailable();

void EscapeCountsWasm(std::span<const Complex> points, std::span<int16_t> counts);
void IterateOrbitsWasm(std::span<const Complex> points, int16_t n, std::span<Complex> orbits);
