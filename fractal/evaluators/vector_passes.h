// Escape counts and orbits over a lane set, by vector_step.h's step: a
// column's passes a pass at a time. Included after vector_step.h, inside the
// same unnamed namespace and target region; the unit then defines its
// evaluator's functions on EscapeCountsOnLanes and IterateOrbitsOnLanes.
//
// Pass n, n steps from z = 0, is taken for every point still going on,
// kLanes points side by side (kVectors vectors of the lane set, enough
// independent chains that one step's long chain of dependent operations
// does not leave the floating-point units idle), all n steps long, so that
// the steps themselves need no bookkeeping of which lane's pass ends when.
// (Lanes that each end their own passes and take the next point at once keep
// the vectors full, but the bookkeeping of every step, which lane's pass
// ends and whether it may have escaped, measured 15% slower on AVX-512.)

constexpr int kLanes = kWidth * kVectors;

// Calls f(0), f(1), ... f(vectors - 1), written out, so that the vectors'
// chains are interleaved in the code.
template <int vectors, class F>
[[gnu::always_inline]] inline void ForEachVector(F f) {
  [&]<int... v>(std::integer_sequence<int, v...>) __attribute__((always_inline)) { (f(v), ...); }
  (std::make_integer_sequence<int, vectors>{});
}

// The lanes of `vectors` vectors: each vector's c, z and the lanes that hold
// a point.
template <int vectors>
struct Group {
  CVector c[vectors];
  Vec z_re[vectors];
  Vec z_im[vectors];
  Mask valid[vectors];
};

// Whether the fast path must hold z to its lower bound in a lane that holds a
// point: where a part of c is zero (guard_bounds.h).
template <int vectors>
[[gnu::always_inline]] inline bool NeedsZBound(const Group<vectors>& group) {
  bool zero_part = false;
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    zero_part = zero_part | AnyOf(AndNot(group.valid[v], group.c[v].parts_nonzero));
  });
  return zero_part;
}

// What the step loop leaves the exact steps: the fast path's results and the
// lanes it settled, of every vector. In memory, so that the loop's own
// registers stay its own.
template <int vectors>
struct Refused {
  Vec next_re[vectors];
  Vec next_im[vectors];
  Mask settled[vectors];
};

// The rest of a step the fast path refused a lane of: the exact step for each
// vector with a lane it left, the fast path's results for the others. (That
// branch, mispredicted, costs more than the exact step itself: it waits for
// the end of the fast path's chain and throws away the work behind it. Lanes
// that stall and take their exact steps every few steps measured slower on
// AVX-512, as did lanes held back a step with their vector's next step the
// exact one, and the rule for the lanes left, no faster.)
template <int vectors>
[[gnu::noinline]] void FinishStep(const Group<vectors>& group, const Refused<vectors>& refused,
                                  Vec* z_re, Vec* z_im) {
  for (int v = 0; v < vectors; ++v) {
    if (AllOf(refused.settled[v])) {
      z_re[v] = refused.next_re[v];
      z_im[v] = refused.next_im[v];
    } else {
      ExactStep(z_re[v], z_im[v], group.c[v], z_re[v], z_im[v]);
    }
  }
}

// n squaring steps for every lane of the group. The loop holds no call and
// keeps z in registers; a step the fast path refuses a lane of leaves it for
// FinishStep, and the loop resumes with the next step.
template <int vectors, bool bound_z>
[[gnu::always_inline]] inline void TakeSteps(Group<vectors>& group, int16_t n) {
  Vec z_re[vectors], z_im[vectors];
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    z_re[v] = group.z_re[v];
    z_im[v] = group.z_im[v];
  });
  for (int16_t k = 0; k < n; ++k) {
    Vec next_re[vectors], next_im[vectors];
    Mask settled[vectors];
    ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
      settled[v] = FastStep<bound_z>(group.c[v], z_re[v], z_im[v], next_re[v], next_im[v]);
    });
    Mask every = settled[0];
    for (int v = 1; v < vectors; ++v) every = And(every, settled[v]);
    if (!AllOf(every)) [[unlikely]] {
      Refused<vectors> refused;
      Vec held_re[vectors], held_im[vectors];
      ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
        refused.next_re[v] = next_re[v];
        refused.next_im[v] = next_im[v];
        refused.settled[v] = settled[v];
        held_re[v] = z_re[v];
        held_im[v] = z_im[v];
      });
      FinishStep<vectors>(group, refused, held_re, held_im);
      ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
        z_re[v] = held_re[v];
        z_im[v] = held_im[v];
      });
      continue;
    }
    ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
      z_re[v] = next_re[v];
      z_im[v] = next_im[v];
    });
  }
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    group.z_re[v] = z_re[v];
    group.z_im[v] = z_im[v];
  });
}

// n steps, holding z to its lower bound only where the group needs it.
template <int vectors>
[[gnu::always_inline]] inline void TakeSteps(Group<vectors>& group, int16_t n) {
  if (NeedsZBound(group)) {
    TakeSteps<vectors, true>(group, n);
  } else {
    TakeSteps<vectors, false>(group, n);
  }
}

// Sets the group's c from re[] and im[], `count` points, kLanes places of
// each readable (the places beyond the points hold c = 0, whose orbit stays
// at 0), and z to 0.
template <int vectors>
[[gnu::always_inline]] inline void Fill(Group<vectors>& group, const double* re, const double* im,
                                        size_t count) {
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    const size_t at = static_cast<size_t>(kWidth * v);
    group.c[v] = MakeCVector(Load(re + at), Load(im + at));
    group.z_re[v] = group.z_im[v] = Zero();
    group.valid[v] = count <= at
                         ? LanesOf(0)
                         : FirstLanes(static_cast<int>(std::min<size_t>(kWidth, count - at)));
  });
}

// The points of a column still to be counted, in the order in which they
// take their next pass, and where each one's count goes (as a double:
// indices are far below 2^53). kLanes places beyond the last point hold
// c = 0, so that a pass's last group reads whole vectors.
struct Queue {
  static constexpr size_t kMaxPoints = 1024;  // one column of the raster at most
  double re[kMaxPoints + kLanes];
  double im[kMaxPoints + kLanes];
  double index[kMaxPoints + kLanes];
  size_t size = 0;

  void ClearBeyond() {
    for (size_t i = size; i < size + kLanes; ++i) re[i] = im[i] = index[i] = 0;
  }
};

// Pass n for the points first, first + 1, ... of the queue, `count` of them,
// in `vectors` vectors: a point whose pass ends has its count put in
// `counts`, the others move up to the queue's first `kept` places (which lie
// at or before `first`), for the next pass.
template <int vectors>
[[gnu::noinline]] void TakePass(Queue& queue, size_t first, size_t count, int16_t n, size_t& kept,
                                std::span<int16_t> counts) {
  Group<vectors> group;
  Fill(group, queue.re + first, queue.im + first, count);
  TakeSteps(group, n);
  for (int v = 0; v < vectors; ++v) {
    const Mask finished =
        n >= kIterationCap ? group.valid[v] : Escaped(group.z_re[v], group.z_im[v], group.valid[v]);
    const size_t at = first + static_cast<size_t>(kWidth * v);
    for (unsigned lanes = LaneBits(finished); lanes != 0; lanes &= lanes - 1) {
      counts[static_cast<size_t>(queue.index[at + static_cast<size_t>(__builtin_ctz(lanes))])] = n;
    }
    // The rest move up, a vector at a time: kept + kWidth <= at + kWidth,
    // within the places this call has read.
    const Mask going_on = AndNot(group.valid[v], finished);
    StoreKept(going_on, group.c[v].re, queue.re + kept);
    StoreKept(going_on, group.c[v].im, queue.im + kept);
    StoreKept(going_on, Load(queue.index + at), queue.index + kept);
    kept += static_cast<size_t>(__builtin_popcount(LaneBits(going_on)));
  }
}

// TakePass for each number of vectors, from one up.
template <int... vectors>
constexpr auto PassTakers(std::integer_sequence<int, vectors...>) {
  using PassTaker = void (*)(Queue&, size_t, size_t, int16_t, size_t&, std::span<int16_t>);
  return std::array<PassTaker, kVectors>{TakePass<vectors + 1>...};
}
constexpr auto kTakePass = PassTakers(std::make_integer_sequence<int, kVectors>{});

// Sets counts[i] to EscapeCount(points[i]) for every i. Pass after pass,
// every point still going on takes the pass, kLanes points at a time; only
// the last group of a pass may fill fewer vectors.
void EscapeCountsOnLanes(std::span<const Complex> points, std::span<int16_t> counts) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  if (points.size() > Queue::kMaxPoints) {
    // Longer runs than a column: a queue's worth at a time.
    EscapeCountsOnLanes(points.first(Queue::kMaxPoints), counts);
    EscapeCountsOnLanes(points.subspan(Queue::kMaxPoints), counts.subspan(Queue::kMaxPoints));
    return;
  }
  Queue queue;
  for (const Complex& c : points) {
    queue.re[queue.size] = c.re;
    queue.im[queue.size] = c.im;
    queue.index[queue.size] = static_cast<double>(queue.size);
    ++queue.size;
  }
  // Pass 0 ends no point: z_0 = 0 is within the bail-out, and the cap is
  // above 0.
  static_assert(kIterationCap > 0);
  for (int16_t n = 1; queue.size > 0; ++n) {
    queue.ClearBeyond();
    size_t kept = 0;
    for (size_t first = 0; first < queue.size; first += kLanes) {
      const size_t count = std::min<size_t>(kLanes, queue.size - first);
      kTakePass[(count + kWidth - 1) / kWidth - 1](queue, first, count, n, kept, counts);
    }
    queue.size = kept;
  }
}

// The points of `points` from `first` on, kLanes of them or as many as there
// are, in arrays with c = 0 beyond.
struct GroupPoints {
  double re[kLanes] = {};
  double im[kLanes] = {};
  size_t count = 0;
};
GroupPoints PointsFrom(std::span<const Complex> points, size_t first) {
  GroupPoints group;
  group.count = std::min<size_t>(kLanes, points.size() - first);
  for (size_t i = 0; i < group.count; ++i) {
    group.re[i] = points[first + i].re;
    group.im[i] = points[first + i].im;
  }
  return group;
}

// Sets orbits[i] to IterateOrbit(points[i], n) for every i.
void IterateOrbitsOnLanes(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  for (size_t first = 0; first < points.size(); first += kLanes) {
    const GroupPoints from = PointsFrom(points, first);
    Group<kVectors> group;
    Fill(group, from.re, from.im, from.count);
    TakeSteps(group, std::max<int16_t>(n, 0));
    double re[kLanes], im[kLanes];
    for (int v = 0; v < kVectors; ++v) {
      Store(re + kWidth * v, group.z_re[v]);
      Store(im + kWidth * v, group.z_im[v]);
    }
    for (size_t i = 0; i < from.count; ++i) orbits[first + i] = {re[i], im[i]};
  }
}
