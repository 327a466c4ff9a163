// Escape counts and orbits over a lane set, by vector_step.h's step: a
// column's passes a pass at a time. Included after vector_step.h, inside the
// same unnamed namespace and target region; lane_unit_end.h then makes the
// evaluator's entry points of EscapeCountsOnLanes and IterateOrbitsOnLanes.
//
// Pass n, n steps from z = 0, is taken for every point still going on,
// kLanes points side by side (kVectors vectors of the lane set, enough
// independent chains that one step's long chain of dependent operations
// does not leave the floating-point units idle), all n steps long, so that
// the steps themselves need no bookkeeping of which lane's pass ends when.
// (Lanes that each end their own passes and take the next point at once keep
// the vectors full, but the bookkeeping of every step, which lane's pass
// ends and whether it may have escaped, measured 15% slower on AVX-512.)
//
// Pass n + 1 takes the steps of pass n again, from the same z and c, and a
// lane's fast step depends on its own z and c alone: where the fast path
// settled a step of pass n it settles the same step of pass n + 1, with the
// same result, and where it refused it, it refuses it again. So only the
// last step of a pass waits for the fast path's verdict; the others know it
// from the pass before (KnownRefusals). Branching on the verdict of every
// step waits for the end of the fast path's chain, and the branch,
// mispredicted, throws away the work behind it: that cost a third of the time
// at zoom 10 on AVX-512. The points whose steps the fast path refused take
// their passes in groups of their own, so that the others' steps run on
// without leaving the loop.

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

// The steps of a pass whose verdict is known from the pass before:
// refused[k], bit v, where the fast path refuses step k + 1 of a lane of
// vector v.
struct KnownRefusals {
  int16_t steps = 0;  // the steps known: the pass before's
  unsigned refused[kIterationCap] = {};
};

// The exact step of one vector, for the rest of a step whose verdict refused
// a lane of it. Out of the step loop, so that the loop's registers stay its
// own.
[[gnu::noinline]] void ExactStepOutOfLine(Vec z_re, Vec z_im, const CVector& c, Vec& next_re,
                                          Vec& next_im) {
  ExactStep(z_re, z_im, c, next_re, next_im);
}

// A step known to need the exact step for the vectors in `refused` (bit v
// for vector v): theirs, and the fast path for the others.
template <int vectors, bool bound_z>
[[gnu::noinline]] void KnownExactStep(const Group<vectors>& group, unsigned refused, Vec* z_re,
                                      Vec* z_im) {
  for (int v = 0; v < vectors; ++v) {
    Vec next_re, next_im;
    if ((refused >> v & 1) != 0) {
      ExactStep(z_re[v], z_im[v], group.c[v], next_re, next_im);
    } else {
      FastStep<bound_z>(group.c[v], z_re[v], z_im[v], next_re, next_im);
    }
    z_re[v] = next_re;
    z_im[v] = next_im;
  }
}

// n squaring steps for every lane of the group. The steps `known` covers
// take the fast path's result without its verdict, branch-free, and leave
// the loop for KnownExactStep where it is known to refuse them. The others
// wait for the verdict: a vector it refused a lane of takes the exact step,
// and the lanes it refused at the last step are put in `last_refused`.
template <int vectors, bool bound_z>
[[gnu::noinline]] void TakeSteps(Group<vectors>& group, int16_t n, const KnownRefusals& known,
                                 Mask* last_refused) {
  Vec z_re[vectors], z_im[vectors];
  ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
    z_re[v] = group.z_re[v];
    z_im[v] = group.z_im[v];
    last_refused[v] = LanesOf(0);
  });
  int16_t k = 0;
  for (; k < std::min(known.steps, n); ++k) {
    if (known.refused[k] != 0) [[unlikely]] {
      Vec held_re[vectors], held_im[vectors];
      ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
        held_re[v] = z_re[v];
        held_im[v] = z_im[v];
      });
      KnownExactStep<vectors, bound_z>(group, known.refused[k], held_re, held_im);
      ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
        z_re[v] = held_re[v];
        z_im[v] = held_im[v];
      });
      continue;
    }
    ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
      Vec next_re, next_im;
      FastStep<bound_z>(group.c[v], z_re[v], z_im[v], next_re, next_im);
      z_re[v] = next_re;
      z_im[v] = next_im;
    });
  }
  for (; k < n; ++k) {
    Vec next_re[vectors], next_im[vectors];
    Mask settled[vectors];
    ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
      settled[v] = FastStep<bound_z>(group.c[v], z_re[v], z_im[v], next_re[v], next_im[v]);
    });
    ForEachVector<vectors>([&](int v) __attribute__((always_inline)) {
      if (!AllOf(settled[v])) [[unlikely]] {
        ExactStepOutOfLine(z_re[v], z_im[v], group.c[v], next_re[v], next_im[v]);
        last_refused[v] = AndNot(AllLanes(), settled[v]);
      }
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
[[gnu::always_inline]] inline void TakeSteps(Group<vectors>& group, int16_t n,
                                             const KnownRefusals& known, Mask* last_refused) {
  if (NeedsZBound(group)) {
    TakeSteps<vectors, true>(group, n, known, last_refused);
  } else {
    TakeSteps<vectors, false>(group, n, known, last_refused);
  }
}

// Points still to be counted, in the order in which they take their next
// pass, where each one's count goes (as a double, far below 2^53), and the
// steps of its last pass that the fast path refused (bit k for step k + 1,
// the bits of a double that is never computed with), so that both move with
// the points' c. kLanes places beyond the last point hold c = 0, so that a
// pass's last group reads whole vectors.
struct Queue {
  static constexpr size_t kMaxPoints = 1024;  // one column of the raster at most
  double re[kMaxPoints + kLanes];
  double im[kMaxPoints + kLanes];
  double index[kMaxPoints + kLanes];
  double refused[kMaxPoints + kLanes];
  size_t size = 0;

  void ClearBeyond() {
    for (size_t i = size; i < size + kLanes; i += kWidth) {
      Store(re + i, Zero());
      Store(im + i, Zero());
      Store(index + i, Zero());
      Store(refused + i, Zero());
    }
  }
  void AddRefused(size_t i, int16_t step) {
    refused[i] =
        __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, refused[i]) | uint64_t{1} << step);
  }
};
static_assert(kIterationCap <= 32, "A point's refused steps are the bits of an unsigned.");

// A vector of points of a queue: c, where each one's count goes and the
// steps the fast path refused, read before any of them moves; and the queue
// and their first place in it.
struct QueuedPoints {
  const CVector& c;
  Vec index;
  Vec refused;
  Mask valid;  // the lanes that hold a point
  const Queue& from;
  size_t at;
};

// Moves the lanes `keep` of `points` to place `size` of `to` on, a vector at
// a time, and returns the place after them. Within one queue, size <= at
// for points from place `at`: the places written have been read. Where
// `to` is their queue, `size` their place and `keep` every lane that holds
// a point, they are in their places already, and nothing is stored.
size_t Keep(Mask keep, const QueuedPoints& points, Queue& to, size_t size) {
  const unsigned kept = LaneBits(keep);
  if (&to != &points.from || size != points.at || kept != LaneBits(points.valid)) {
    StoreKept(keep, points.c.re, to.re + size);
    StoreKept(keep, points.c.im, to.im + size);
    StoreKept(keep, points.index, to.index + size);
    StoreKept(keep, points.refused, to.refused + size);
  }
  return size + static_cast<size_t>(__builtin_popcount(kept));
}

// Where the passes' results go: each point's count, and where `orbits` is
// not nullptr (for tests) its z_n of the pass that ended it.
struct Results {
  std::span<int16_t> counts;
  Complex* orbits = nullptr;
};

// Pass n for the points first, first + 1, ... of `queue`, `count` of them,
// in `vectors` vectors: a point whose pass ends has its results put in
// `results`; the others go on to the next pass, at the end of `queue` (its
// places at or before `first`), or at the end of `refusing` where the fast
// path refused one of their steps and `refusing` is another queue.
template <int vectors>
[[gnu::noinline]] void TakePass(Queue& queue, size_t first, size_t count, int16_t n,
                                Queue& refusing, const Results& results) {
  Group<vectors> group;
  Fill(group, queue.re + first, queue.im + first, count);
  KnownRefusals known;
  known.steps = static_cast<int16_t>(n - 1);
  for (int v = 0; v < vectors; ++v) {
    const size_t at = first + static_cast<size_t>(kWidth * v);
    for (uint64_t steps = OrOfLaneBits(Load(queue.refused + at)); steps != 0; steps &= steps - 1) {
      known.refused[__builtin_ctzll(steps)] |= 1u << v;
    }
  }
  Mask last_refused[vectors];
  TakeSteps(group, n, known, last_refused);
  // The queues' sizes, held here while the points move, and stored once.
  size_t kept = queue.size, refusing_kept = refusing.size;
  for (int v = 0; v < vectors; ++v) {
    const Mask finished =
        n >= kIterationCap ? group.valid[v] : Escaped(group.z_re[v], group.z_im[v], group.valid[v]);
    const size_t at = first + static_cast<size_t>(kWidth * v);
    double z_re[kWidth], z_im[kWidth];
    if (results.orbits != nullptr) {
      Store(z_re, group.z_re[v]);
      Store(z_im, group.z_im[v]);
    }
    for (unsigned lanes = LaneBits(finished); lanes != 0; lanes &= lanes - 1) {
      const int lane = __builtin_ctz(lanes);
      const auto index = static_cast<size_t>(queue.index[at + static_cast<size_t>(lane)]);
      results.counts[index] = n;
      if (results.orbits != nullptr) results.orbits[index] = {z_re[lane], z_im[lane]};
    }
    for (unsigned lanes = LaneBits(last_refused[v]); lanes != 0; lanes &= lanes - 1) {
      queue.AddRefused(at + static_cast<size_t>(__builtin_ctz(lanes)), static_cast<int16_t>(n - 1));
    }
    const Mask going_on = AndNot(group.valid[v], finished);
    const QueuedPoints points = {
        group.c[v], Load(queue.index + at), Load(queue.refused + at), group.valid[v], queue, at};
    if (&refusing == &queue) {
      kept = Keep(going_on, points, queue, kept);
    } else {
      const Mask refused = And(going_on, NonzeroBits(points.refused));
      kept = Keep(AndNot(going_on, refused), points, queue, kept);
      if (AnyOf(refused)) refusing_kept = Keep(refused, points, refusing, refusing_kept);
    }
  }
  queue.size = kept;
  if (&refusing != &queue) refusing.size = refusing_kept;
}

// TakePass for each number of vectors, from one up.
template <int... vectors>
constexpr auto PassTakers(std::integer_sequence<int, vectors...>) {
  using PassTaker = void (*)(Queue&, size_t, size_t, int16_t, Queue&, const Results&);
  return std::array<PassTaker, kVectors>{TakePass<vectors + 1>...};
}
constexpr auto kTakePass = PassTakers(std::make_integer_sequence<int, kVectors>{});

// Pass n for every point of `queue`, kLanes points at a time, only the last
// group filling fewer vectors; the points that go on stay in `queue`, or go
// to `refusing`.
void TakePasses(Queue& queue, int16_t n, Queue& refusing, const Results& results) {
  queue.ClearBeyond();
  const size_t size = queue.size;
  queue.size = 0;
  for (size_t first = 0; first < size; first += kLanes) {
    const size_t count = std::min<size_t>(kLanes, size - first);
    kTakePass[(count + kWidth - 1) / kWidth - 1](queue, first, count, n, refusing, results);
  }
}

// Sets counts[i] to EscapeCount(points[i]) for every i, a queue's worth of
// points at a time, and where `orbits` is given (for tests) orbits[i] to the
// z_n of the pass that ended point i, IterateOrbit(points[i], counts[i]).
// Pass after pass, every point still going on takes the pass: those the fast
// path refused a step of first, in groups of their own (they stay there),
// then the others.
void EscapeCountsOnLanes(std::span<const Complex> points, std::span<int16_t> counts,
                         Complex* orbits = nullptr) {
  assert(counts.size() >= points.size() && "EscapeCounts needs room for every point's count.");
  const Results results{counts, orbits};
  for (size_t start = 0; start < points.size(); start += Queue::kMaxPoints) {
    Queue settling, refusing;
    for (const Complex& c :
         points.subspan(start, std::min(Queue::kMaxPoints, points.size() - start))) {
      settling.re[settling.size] = c.re;
      settling.im[settling.size] = c.im;
      settling.index[settling.size] = static_cast<double>(start + settling.size);
      settling.refused[settling.size] = 0;
      ++settling.size;
    }
    // Pass 0 ends no point: z_0 = 0 is within the bail-out, and the cap is
    // above 0.
    static_assert(kIterationCap > 0);
    for (int16_t n = 1; settling.size + refusing.size > 0; ++n) {
      // Refusing's own points first: those that settling adds to it take
      // their next pass there.
      TakePasses(refusing, n, refusing, results);
      TakePasses(settling, n, refusing, results);
    }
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

// Sets orbits[i] to IterateOrbit(points[i], n) for every i, every step on
// the fast path's verdict.
void IterateOrbitsOnLanes(std::span<const Complex> points, int16_t n, std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "IterateOrbits needs room for every point's orbit.");
  for (size_t first = 0; first < points.size(); first += kLanes) {
    const GroupPoints from = PointsFrom(points, first);
    Group<kVectors> group;
    Fill(group, from.re, from.im, from.count);
    Mask last_refused[kVectors];
    TakeSteps(group, std::max<int16_t>(n, 0), KnownRefusals{}, last_refused);
    double re[kLanes], im[kLanes];
    for (int v = 0; v < kVectors; ++v) {
      Store(re + kWidth * v, group.z_re[v]);
      Store(im + kWidth * v, group.z_im[v]);
    }
    for (size_t i = 0; i < from.count; ++i) orbits[first + i] = {re[i], im[i]};
  }
}
