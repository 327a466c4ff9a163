// TwoSum for a lane set without a faster one: Knuth's six additions, for
// operands in any order. Included inside a unit's unnamed namespace, after
// its lane set's Pair, Add and Sub, as vector_step.h is.

// hi + lo == a + b exactly, hi = RN(a + b), where a + b does not overflow.
[[gnu::always_inline]] inline Pair TwoSum(Vec a, Vec b) {
  const Vec s = Add(a, b);
  const Vec b_part = Sub(s, a);
  const Vec a_part = Sub(s, b_part);
  return {s, Add(Sub(a, a_part), Sub(b, b_part))};
}
