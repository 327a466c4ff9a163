// The escape-time evaluator on AVX-512 (F and DQ): vector_step.h's step on
// eight lanes to a vector, six vectors in flight.
#include <immintrin.h>

#include "fractal/evaluators/lane_unit_begin.h"

#define TESMIROV_TARGET "avx512f,avx512dq"
#include "fractal/evaluators/target_begin.h"

namespace {

// The lane set.
using Vec = __m512d;
using Mask = __mmask8;
struct Pair {
  Vec hi;
  Vec lo;
};
constexpr int kWidth = 8;
constexpr int kVectors = 6;

Vec Splat(double value) { return _mm512_set1_pd(value); }
Vec Zero() { return _mm512_setzero_pd(); }
Vec Load(const double* from) { return _mm512_loadu_pd(from); }
void Store(double* to, Vec v) { _mm512_storeu_pd(to, v); }
__m512i SplatBits(uint64_t bits) { return _mm512_set1_epi64(static_cast<int64_t>(bits)); }
__m512i AbsBits(Vec v) {
  return _mm512_and_si512(_mm512_castpd_si512(v), SplatBits(0x7fffffffffffffff));
}

Vec Add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
Vec Sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
Vec Mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
Vec Abs(Vec v) { return _mm512_abs_pd(v); }
// (The zero-masking forms with every lane set: GCC 12 warns about the
// undefined source register of the plain ones.)
Vec Max(Vec a, Vec b) { return _mm512_maskz_max_pd(0xff, a, b); }
Vec Min(Vec a, Vec b) { return _mm512_maskz_min_pd(0xff, a, b); }
Vec MulAdd(Vec a, Vec b, Vec c) { return _mm512_fmadd_pd(a, b, c); }
Vec MulSub(Vec a, Vec b, Vec c) { return _mm512_fmsub_pd(a, b, c); }
// a * 1 + b with its one rounding: the same result as a + b, including the
// sign of a zero, on the multiply-add units while the adders are the busiest.
Vec AddOnMultiplier(Vec a, Vec b) { return _mm512_fmadd_pd(a, Splat(1.0), b); }

Pair TwoProduct(Vec a, Vec b) {
  const Vec hi = _mm512_mul_pd(a, b);
  return {hi, _mm512_fmsub_pd(a, b, hi)};
}
// -(a * b) - 0 is -0 for a zero product, as (-a) * b is.
Pair NegatedTwoProduct(Vec a, Vec b) {
  const Vec hi = _mm512_fnmsub_pd(a, b, Zero());
  return {hi, _mm512_fnmsub_pd(a, b, hi)};
}
// FastTwoSum on the operands ordered by magnitude (vrangepd): three
// additions instead of six.
Pair TwoSum(Vec a, Vec b) {
  const Vec big = _mm512_range_pd(a, b, 0x7);    // larger magnitude, its own sign
  const Vec small = _mm512_range_pd(a, b, 0x6);  // smaller magnitude, its own sign
  // From a and b themselves: the sign of a zero sum is that of a + b.
  const Vec s = _mm512_add_pd(a, b);
  return {s, _mm512_sub_pd(small, _mm512_sub_pd(s, big))};
}

// Rounded toward zero, a product or sum keeps the binade of its exact value,
// also where rounding to nearest would carry it up to the next power of two:
// the rounding mode of the one instruction says so, no bits of the pair.
Vec GridConstant(Vec toward_zero) {
  const Vec binade = _mm512_and_pd(toward_zero, _mm512_castsi512_pd(SplatBits(0x7ff0000000000000)));
  return _mm512_mul_pd(binade, Splat(0x1.8p-11));
}
Vec GridOfProduct(Vec a, Vec b, Pair) {
  return GridConstant(
      _mm512_maskz_mul_round_pd(0xff, a, b, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
Vec GridOfSum(Vec s, Vec t) {
  return GridConstant(
      _mm512_maskz_fmadd_round_pd(0xff, s, Splat(1.0), t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
Vec Drift(Vec drift, Vec on_grid, Vec m) {
  // drift | (on_grid ^ m)
  return _mm512_castsi512_pd(_mm512_ternarylogic_epi64(
      _mm512_castpd_si512(drift), _mm512_castpd_si512(on_grid), _mm512_castpd_si512(m), 0xf6));
}

Mask LanesOf(unsigned bits) { return static_cast<Mask>(bits); }
unsigned LaneBits(Mask mask) { return mask; }
Mask AllLanes() { return 0xff; }
Mask And(Mask a, Mask b) { return static_cast<Mask>(a & b); }
Mask Or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
Mask AndNot(Mask a, Mask b) { return static_cast<Mask>(a & ~b); }
bool AllOf(Mask mask) { return mask == 0xff; }
bool AnyOf(Mask mask) { return mask != 0; }
Vec Select(Mask mask, Vec yes, Vec no) { return _mm512_mask_blend_pd(mask, no, yes); }

// Each a compare under a mask, which ANDs the lanes in for nothing.
Mask Equal(Mask within, Vec a, Vec b) { return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_EQ_OQ); }
Mask NotEqual(Mask within, Vec a, Vec b) {
  return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_NEQ_UQ);
}
Mask Greater(Mask within, Vec a, Vec b) {
  return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_GT_OQ);
}
Mask NotLess(Mask within, Vec a, Vec b) {
  return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_GE_OQ);
}
Mask NotGreater(Mask within, Vec a, Vec b) {
  return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_LE_OQ);
}

// Magnitudes as the bits of positive doubles, unsigned: zero less one wraps
// round to the largest value, above every bound, and NaN lies above too.
Mask ZeroOrNotBelow(Mask within, Vec v, double lowest) {
  return _mm512_mask_cmpge_epu64_mask(within, _mm512_sub_epi64(AbsBits(v), SplatBits(1)),
                                      SplatBits(BitsOf(lowest) - 1));
}
Mask ZeroOrWithin(Mask within, Vec v, double lowest, double beyond) {
  return _mm512_mask_cmplt_epu64_mask(ZeroOrNotBelow(within, v, lowest), AbsBits(v),
                                      SplatBits(BitsOf(beyond)));
}
Mask KeptBinades(Mask within, Vec drift) {
  return _mm512_mask_cmple_epu64_mask(within, _mm512_castpd_si512(drift),
                                      SplatBits(0x000fffffffffffff));
}

// Compressed in registers, then stored: a compressing store is slow on some
// processors (microcoded on AMD's Zen 4).
void StoreKept(Mask keep, Vec v, double* to) {
  _mm512_storeu_pd(to, _mm512_maskz_compress_pd(keep, v));
}

Vec WithLane(Vec v, int lane, double value) {
  return _mm512_mask_broadcastsd_pd(v, static_cast<Mask>(1u << lane), _mm_set_sd(value));
}

// The low lane's bits, through memory: _mm_cvtsi128_si64 and
// _mm_extract_epi64 exist only in 64-bit mode.
uint64_t LowLane(__m128i bits) {
  uint64_t low;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&low), bits);
  return low;
}

// (The zero-masking extractions: GCC 12 warns about the undefined source of
// the plain ones, and so of _mm512_reduce_or_epi64 and the casts.)
uint64_t OrOfLaneBits(Vec v) {
  const __m512i bits = _mm512_castpd_si512(v);
  const __m256i halves = _mm256_or_si256(_mm512_maskz_extracti64x4_epi64(0xf, bits, 0),
                                         _mm512_maskz_extracti64x4_epi64(0xf, bits, 1));
  const __m128i quarters =
      _mm_or_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
  return LowLane(_mm_or_si128(quarters, _mm_unpackhi_epi64(quarters, quarters)));
}

Mask NonzeroBits(Vec v) {
  return _mm512_test_epi64_mask(_mm512_castpd_si512(v), _mm512_castpd_si512(v));
}

}  // namespace

#include "fractal/evaluators/lane_unit_end.h"
#include "fractal/evaluators/target_end.h"

namespace {

// Runs on every CPU: at the baseline.
bool Avx512Available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

}  // namespace

extern const Evaluator kAvx512Evaluator = {
    .name = "avx512",
    .unit = "AVX-512 (F and DQ)",
    .available = Avx512Available,
    .escape_counts = EscapeCountsOfLanes,
    .iterate_orbits = IterateOrbitsOnLanes,
    .probes = &kLaneProbes,
};
