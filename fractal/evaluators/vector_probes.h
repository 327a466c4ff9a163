// The vector step's pieces one at a time, for tests and for the cycle
// estimates (vector_evaluator_test_helper.h; lane_unit_end.h puts them in
// each evaluator's entry). Included after vector_passes.h, inside the same
// unnamed namespace and target region.

// One squaring step from each z, with c[i] for z[i], on `path`; fast[i]
// tells whether the fast path settled lane i.
void OrbitStepsOnLanes(std::span<const Complex> z, std::span<const Complex> c,
                       std::span<Complex> next, StepPath path, std::span<bool> fast) {
  assert(c.size() >= z.size() && next.size() >= z.size() && fast.size() >= z.size() &&
         "OrbitSteps needs a c, a place and a flag for every z.");
  for (size_t first = 0; first < z.size(); first += kLanes) {
    const size_t count = std::min<size_t>(kLanes, z.size() - first);
    double zr[kLanes] = {}, zi[kLanes] = {}, cr[kLanes] = {}, ci[kLanes] = {};
    for (size_t i = 0; i < count; ++i) {
      zr[i] = z[first + i].re;
      zi[i] = z[first + i].im;
      cr[i] = c[first + i].re;
      ci[i] = c[first + i].im;
    }
    Group<kVectors> group;
    Fill(group, cr, ci, count);
    for (int v = 0; v < kVectors; ++v) {
      group.z_re[v] = Load(zr + kWidth * v);
      group.z_im[v] = Load(zi + kWidth * v);
    }
    const bool bound_z = NeedsZBound(group);
    Vec next_re[kVectors], next_im[kVectors];
    Mask settled[kVectors];
    unsigned refused = 0;
    for (int v = 0; v < kVectors; ++v) {
      settled[v] =
          bound_z
              ? FastStep<true>(group.c[v], group.z_re[v], group.z_im[v], next_re[v], next_im[v])
              : FastStep<false>(group.c[v], group.z_re[v], group.z_im[v], next_re[v], next_im[v]);
      if (path == StepPath::kExactOnly) settled[v] = LanesOf(0);
      if (!AllOf(settled[v])) refused |= 1u << v;
    }
    for (; refused != 0; refused &= refused - 1) {
      const int v = __builtin_ctz(refused);
      ExactStep(group.z_re[v], group.z_im[v], group.c[v], next_re[v], next_im[v]);
    }
    for (int v = 0; v < kVectors; ++v) {
      group.z_re[v] = next_re[v];
      group.z_im[v] = next_im[v];
    }
    for (int v = 0; v < kVectors; ++v) {
      Store(zr + kWidth * v, group.z_re[v]);
      Store(zi + kWidth * v, group.z_im[v]);
    }
    for (size_t i = 0; i < count; ++i) {
      next[first + i] = {zr[i], zi[i]};
      fast[first + i] = (LaneBits(settled[i / kWidth]) >> (i % kWidth) & 1) != 0;
    }
  }
}

// EscapeCounts with the z_n of the pass that ended each point, which is
// IterateOrbit(points[i], counts[i]): every step of every pass, on the fast
// path's verdict or on the one known from the pass before.
void EscapeCountsAndOrbitsOnLanes(std::span<const Complex> points, std::span<int16_t> counts,
                                  std::span<Complex> orbits) {
  assert(orbits.size() >= points.size() && "EscapeCounts needs room for every point's orbit.");
  EscapeCountsOnLanes(points, counts, orbits.data());
}

// Up to kWidth values from `from`, zero beyond.
Vec LoadUpTo(const double* from, size_t count) {
  double lanes[kWidth] = {};
  for (size_t i = 0; i < count && i < kWidth; ++i) lanes[i] = from[i];
  return Load(lanes);
}

// Each sets out[i] so that out[i].hi + out[i].lo is exactly the x87 unit's
// result with its 64-bit significand (a * b, p + q), and outside[i] where lane
// i falls outside the range in which the emulation is exact.
void RoundedProductsOnLanes(std::span<const double> a, std::span<const double> b,
                            std::span<ExtendedPair> out, std::span<bool> outside) {
  for (size_t first = 0; first < a.size(); first += kWidth) {
    const size_t count = std::min<size_t>(kWidth, a.size() - first);
    const Vec x = LoadUpTo(a.data() + first, count), y = LoadUpTo(b.data() + first, count);
    const Pair p = RoundedProduct(x, y);
    const Mask inside = ZeroOrWithin(ZeroOrWithin(AllLanes(), x, kLowestTerm, kBeyondTerm), y,
                                     kLowestTerm, kBeyondTerm);
    double hi[kWidth], lo[kWidth];
    Store(hi, p.hi);
    Store(lo, p.lo);
    for (size_t i = 0; i < count; ++i) {
      out[first + i] = {hi[i], lo[i]};
      outside[first + i] = (LaneBits(inside) >> i & 1) == 0;
    }
  }
}

// For sums, stored[i] is the result as a store to double rounds it; p and q
// hold 64-bit values with hi the value rounded to double.
void RoundedSumsOnLanes(std::span<const ExtendedPair> p, std::span<const ExtendedPair> q,
                        std::span<ExtendedPair> out, std::span<double> stored,
                        std::span<bool> outside) {
  for (size_t first = 0; first < p.size(); first += kWidth) {
    const size_t count = std::min<size_t>(kWidth, p.size() - first);
    double p_hi[kWidth] = {}, p_lo[kWidth] = {}, q_hi[kWidth] = {}, q_lo[kWidth] = {};
    for (size_t i = 0; i < count; ++i) {
      p_hi[i] = p[first + i].hi;
      p_lo[i] = p[first + i].lo;
      q_hi[i] = q[first + i].hi;
      q_lo[i] = q[first + i].lo;
    }
    const Pair x = {Load(p_hi), Load(p_lo)}, y = {Load(q_hi), Load(q_lo)};
    // The terms' bounds and span, as the exact step holds them for c and z's
    // squares.
    const CVector terms = MakeCVector(x.hi, y.hi);
    Vec drift = Zero();
    const SumParts parts = SplitSum(x, y, drift);
    const Mask inside = KeptBinades(
        NotGreater(terms.inside, LargestPart(terms), Mul(SmallestPart(terms), Splat(kWidestSpan))),
        drift);
    const Pair sum = RoundedSum(parts);
    Store(p_hi, sum.hi);
    Store(p_lo, sum.lo);
    Store(q_hi, StoredSum(parts));
    for (size_t i = 0; i < count; ++i) {
      out[first + i] = {p_hi[i], p_lo[i]};
      stored[first + i] = q_hi[i];
      outside[first + i] = (LaneBits(inside) >> i & 1) == 0;
    }
  }
}

// The fast path of one step of one vector, alone, as it runs where no part of
// c is zero, for scripts/estimate-steps.sh to measure in LLVM's model of a
// processor: from z.re, z.im, c.re, c.im and |c.im|, kWidth lanes each, in
// `in`, to the settled lanes of z.re and z.im in `out` (0 elsewhere).
void FastStepKernelOnLanes(const double* in, double* out) {
  CVector c;
  c.re = Load(in + 2 * kWidth);
  c.im = Load(in + 3 * kWidth);
  c.im_magnitude = Load(in + 4 * kWidth);
  c.inside = AllLanes();
  Vec next_re, next_im;
  const Mask settled = FastStep<false>(c, Load(in), Load(in + kWidth), next_re, next_im);
  Store(out, Select(settled, next_re, Zero()));
  Store(out + kWidth, Select(settled, next_im, Zero()));
}
