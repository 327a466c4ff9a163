// GridOfProduct and GridOfSum for a lane set whose grid constant comes from
// a rounded pair (hi, lo), hi = RN(hi + lo): both ask its GridConstant(Pair)
// of the product's pair or of the sum's. Included inside a unit's unnamed
// namespace, after its lane set's GridConstant and TwoSum
// (knuth_two_sum.h), as vector_step.h is.

Vec GridOfProduct(Vec, Vec, Pair p) { return GridConstant(p); }
Vec GridOfSum(Vec s, Vec t) { return GridConstant(TwoSum(s, t)); }
