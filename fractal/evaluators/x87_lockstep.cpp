// The interleaved escape-time evaluator on the x87 unit, which runs on every
// x86 CPU.
//
// One squaring step is a chain of dependent x87 operations (multiply, add,
// subtract, round to double through memory), and the chain's latency is
// several times the rate at which the units take new work. The chains of
// different points are independent, so a group of points (lanes) runs the
// same pass in lockstep: one step for every lane, then the next step, and the
// units overlap the lanes' chains. A lane whose orbit has escaped, or reached
// the cap, drops out after its pass; the others go on.
#include <cassert>
#include <cstdint>
#include <span>

#include "fractal/evaluators/evaluators.h"
#include "fractal/precision.h"
#include "fractal/rule/extended.h"

namespace {

// Enough independent chains to cover one step's latency; more only lengthen
// the tail in which a few slow lanes run on alone.
constexpr int kLanes = 8;

// The lanes of one group; the first `active` entries are still counting.
struct Group {
  double c_re[kLanes];
  double c_im[kLanes];
  double z_re[kLanes];  // z_n of the last pass
  double z_im[kLanes];
  double m[kLanes];   // |z_n|^2 of the last pass
  int index[kLanes];  // where the lane's result goes
  int active = 0;
};

// Fills a group with the points from `first` on, as many as fit.
Group FillGroup(std::span<const Complex> points, size_t first) {
  Group group;
  for (size_t i = first; i < points.size() && group.active < kLanes; ++i) {
    group.c_re[group.active] = points[i].re;
    group.c_im[group.active] = points[i].im;
    group.index[group.active] = static_cast<int>(i);
    ++group.active;
  }
  return group;
}

// Pass n of EscapeCount for every active lane: IterateOrbit(c, n) from z = 0,
// then the squared modulus, with the same operations in the same order and
// the same roundings as there.
//
// z and c stay in memory: each step's rounding to double goes through a store
// anyway, and the x87 operations take c straight from memory, so nothing is
// spilled as an 80-bit temporary.
void RunPass(Group& group, int16_t n) {
  double* z_re = group.z_re;
  double* z_im = group.z_im;
  // Every lane, so that the compiler clears them with a few wide stores.
  for (int i = 0; i < kLanes; ++i) z_re[i] = z_im[i] = 0.0;
  for (int k = 1; k <= n; ++k) {
    for (int i = 0; i < group.active; ++i) {
      const double t = z_re[i];
      z_re[i] = static_cast<double>((X(z_re[i]) * z_re[i] + group.c_re[i]) - X(z_im[i]) * z_im[i]);
      z_im[i] = static_cast<double>((X(z_im[i]) * t + group.c_im[i]) + X(t) * z_im[i]);
    }
  }
  for (int i = 0; i < group.active; ++i) {
    group.m[i] = static_cast<double>(X(z_re[i]) * z_re[i] + X(z_im[i]) * z_im[i]);
  }
}

// Counts the group's points into `counts`, pass by pass as EscapeCount does.
void CountGroup(Group& group, std::span<int16_t> counts) {
  for (int16_t n = 0; group.active > 0; ++n) {
    RunPass(group, n);
    for (int i = 0; i < group.active;) {
      if (n >= kIterationCap || group.m[i] > kBailout) {
        counts[group.index[i]] = n;
        // The last active lane takes the finished lane's place.
        const int last = --group.active;
        group.c_re[i] = group.c_re[last];
        group.c_im[i] = group.c_im[last];
        group.m[i] = group.m[last];
        group.index[i] = group.index[last];
      } else {
        ++i;
      }
    }
  }
}

void EscapeCountsX87(std::span<const Complex> points, std::span<int16_t> counts) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  EnsureRoundingRule();
  for (size_t first = 0; first < points.size(); first += kLanes) {
    Group group = FillGroup(points, first);
    CountGroup(group, counts);
  }
}

void IterateOrbitsX87(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  EnsureRoundingRule();
  for (size_t first = 0; first < points.size(); first += kLanes) {
    Group group = FillGroup(points, first);
    RunPass(group, n);
    for (int i = 0; i < group.active; ++i) orbits[group.index[i]] = {group.z_re[i], group.z_im[i]};
  }
}

bool Always() { return true; }

}  // namespace

// Runs on every x86 CPU.
extern const Evaluator kX87Evaluator = {
    .name = "x87",
    .unit = "the x87 unit",
    .available = Always,
    .escape_counts = EscapeCountsX87,
    .iterate_orbits = IterateOrbitsX87,
};
