// The reference vectors of tests/data/escape-vectors.txt: positions mapped to
// points, and orbits with their escape counts, all computed independently of
// the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fractal/escape_time.h"
#include "tests/support/same_bits.h"

struct PointVector {
  int16_t x, y, zoom;
  Complex c;  // what (x, y) of the frame with that zoom maps to
  std::string line;
};

struct OrbitVector {
  Complex c;
  int16_t n;
  Complex z;      // IterateOrbit(c, n)
  int16_t count;  // EscapeCount(c)
  std::string line;
};

struct EscapeVectors {
  bool found = false;  // whether the file could be opened
  std::vector<PointVector> points;
  std::vector<OrbitVector> orbits;
};

// Reads the file, each kind of line in the order it comes.
EscapeVectors ReadEscapeVectors();
