// The FMA evaluator on x86: vector_step.h's step on AVX2 and FMA, four lanes
// to a vector, six vectors in flight.
#include <immintrin.h>

#include "fractal/evaluators/lane_unit_begin.h"

#define TESMIROV_TARGET "avx2,fma"
#include "fractal/evaluators/target_begin.h"

namespace {

// The lane set. A mask is a vector whose lanes are all ones or all zeros.
using Vec = __m256d;
using Mask = __m256d;
struct Pair {
  Vec hi;
  Vec lo;
};
constexpr int kWidth = 4;
// Six vectors in flight: sixteen registers do not hold their z and the
// step's temporaries, but the spills cost less than the latency four
// vectors leave uncovered (measured on AMD's Zen 3: 1.7% faster frames at
// zoom 10 than with four, 1.0% than with five or eight).
constexpr int kVectors = 6;

Vec Splat(double value) { return _mm256_set1_pd(value); }
Vec Zero() { return _mm256_setzero_pd(); }
Vec Load(const double* from) { return _mm256_loadu_pd(from); }
void Store(double* to, Vec v) { _mm256_storeu_pd(to, v); }
Vec FromBits(uint64_t bits) {
  return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<int64_t>(bits)));
}

Vec Add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
Vec Sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
Vec Mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
Vec Abs(Vec v) { return _mm256_and_pd(v, FromBits(0x7fffffffffffffff)); }
Vec Max(Vec a, Vec b) { return _mm256_max_pd(a, b); }
Vec Min(Vec a, Vec b) { return _mm256_min_pd(a, b); }
Vec MulAdd(Vec a, Vec b, Vec c) { return _mm256_fmadd_pd(a, b, c); }
Vec MulSub(Vec a, Vec b, Vec c) { return _mm256_fmsub_pd(a, b, c); }
// a * 1 + b with its one rounding, a + b to the bit, where the multiply-add
// units are not the adders (AMD's Zen).
Vec AddOnMultiplier(Vec a, Vec b) { return _mm256_fmadd_pd(a, Splat(1.0), b); }

Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = _mm256_mul_pd(a, b);
  return {hi, _mm256_fmsub_pd(a, b, hi)};
}
// -(a * b) - 0 is -0 for a zero product, as (-a) * b is.
Pair NegatedTwoProduct(Vec a, Vec b) {
  const Vec hi = _mm256_fnmsub_pd(a, b, Zero());
  return {hi, _mm256_fnmsub_pd(a, b, hi)};
}
#include "fractal/evaluators/knuth_two_sum.h"

// The grid constant of hi + lo (hi = RN(hi + lo)) from the bits of its
// magnitude rounded toward zero: the double below |hi| where lo takes away
// from it, which is in the binade below where hi is a power of two.
Vec GridConstant(Pair p) {
  const __m256i hi = _mm256_castpd_si256(p.hi), lo = _mm256_castpd_si256(p.lo);
  const __m256i magnitude = _mm256_and_si256(hi, _mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256i takes_away =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_xor_si256(hi, lo), 63),
                       _mm256_castpd_si256(_mm256_cmp_pd(p.lo, Zero(), _CMP_NEQ_UQ)));
  const __m256i binade = _mm256_and_si256(_mm256_sub_epi64(magnitude, takes_away),
                                          _mm256_set1_epi64x(0x7ff0000000000000));
  return _mm256_mul_pd(_mm256_castsi256_pd(binade), Splat(0x1.8p-11));
}
#include "fractal/evaluators/grid_of_pair.h"
Vec Drift(Vec drift, Vec on_grid, Vec m) { return _mm256_or_pd(drift, _mm256_xor_pd(on_grid, m)); }

Mask LanesOf(unsigned bits) {
  const __m256i lane = _mm256_setr_epi64x(1, 2, 4, 8);
  return _mm256_castsi256_pd(_mm256_cmpeq_epi64(
      _mm256_and_si256(_mm256_set1_epi64x(static_cast<int64_t>(bits)), lane), lane));
}
unsigned LaneBits(Mask mask) { return static_cast<unsigned>(_mm256_movemask_pd(mask)); }
Mask AllLanes() { return FromBits(~uint64_t{0}); }
Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
Mask Or(Mask a, Mask b) { return _mm256_or_pd(a, b); }
Mask AndNot(Mask a, Mask b) { return _mm256_andnot_pd(b, a); }
bool AllOf(Mask mask) { return _mm256_movemask_pd(mask) == 0xf; }
bool AnyOf(Mask mask) { return _mm256_movemask_pd(mask) != 0; }
Vec Select(Mask mask, Vec yes, Vec no) { return _mm256_blendv_pd(no, yes, mask); }

Mask Equal(Mask within, Vec a, Vec b) { return And(within, _mm256_cmp_pd(a, b, _CMP_EQ_OQ)); }
Mask NotEqual(Mask within, Vec a, Vec b) { return And(within, _mm256_cmp_pd(a, b, _CMP_NEQ_UQ)); }
Mask Greater(Mask within, Vec a, Vec b) { return And(within, _mm256_cmp_pd(a, b, _CMP_GT_OQ)); }
Mask NotLess(Mask within, Vec a, Vec b) { return And(within, _mm256_cmp_pd(a, b, _CMP_GE_OQ)); }
Mask NotGreater(Mask within, Vec a, Vec b) { return And(within, _mm256_cmp_pd(a, b, _CMP_LE_OQ)); }

Mask ZeroOrNotBelow(Mask within, Vec v, double lowest) {
  return And(within, Or(_mm256_cmp_pd(v, Zero(), _CMP_EQ_OQ),
                        _mm256_cmp_pd(Abs(v), Splat(lowest), _CMP_GE_OQ)));
}
Mask ZeroOrWithin(Mask within, Vec v, double lowest, double beyond) {
  return And(ZeroOrNotBelow(within, v, lowest), _mm256_cmp_pd(Abs(v), Splat(beyond), _CMP_LT_OQ));
}
Mask KeptBinades(Mask within, Vec drift) {
  const __m256i fields =
      _mm256_and_si256(_mm256_castpd_si256(drift), _mm256_set1_epi64x(~0x000fffffffffffff));
  return And(within, _mm256_castsi256_pd(_mm256_cmpeq_epi64(fields, _mm256_setzero_si256())));
}

// The kept lanes' 32-bit halves, first to last, for each set of kept lanes.
struct KeptHalves {
  int32_t halves[8];
};
constexpr std::array<KeptHalves, 16> MakeKeptHalves() {
  std::array<KeptHalves, 16> table{};
  for (unsigned keep = 0; keep < 16; ++keep) {
    int at = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if ((keep >> lane & 1) == 0) continue;
      table[keep].halves[2 * at] = 2 * lane;
      table[keep].halves[2 * at + 1] = 2 * lane + 1;
      ++at;
    }
  }
  return table;
}
constexpr std::array<KeptHalves, 16> kKeptHalves = MakeKeptHalves();

void StoreKept(Mask keep, Vec v, double* to) {
  const __m256i order =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeptHalves[LaneBits(keep)].halves));
  _mm256_storeu_pd(to, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), order)));
}

Vec WithLane(Vec v, int lane, double value) {
  return _mm256_blendv_pd(v, Splat(value), LanesOf(1u << lane));
}

// The low lane's bits, through memory: _mm_cvtsi128_si64 and
// _mm_extract_epi64 exist only in 64-bit mode.
uint64_t LowLane(__m128i bits) {
  uint64_t low;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&low), bits);
  return low;
}

uint64_t OrOfLaneBits(Vec v) {
  const __m128d halves = _mm_or_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  const __m128i bits = _mm_castpd_si128(halves);
  return LowLane(_mm_or_si128(bits, _mm_unpackhi_epi64(bits, bits)));
}

Mask NonzeroBits(Vec v) {
  return AndNot(AllLanes(), _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(v),
                                                                   _mm256_setzero_si256())));
}

}  // namespace

#include "fractal/evaluators/lane_unit_end.h"
#include "fractal/evaluators/target_end.h"

namespace {

// Runs on every CPU: at the baseline.
bool FmaAvailable() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

}  // namespace

extern const Evaluator kFmaEvaluator = {
    .name = "fma",
    .unit = "AVX2 and FMA",
    .available = FmaAvailable,
    .escape_counts = EscapeCountsOfLanes,
    .iterate_orbits = IterateOrbitsOnLanes,
    .probes = &kLaneProbes,
};
