// The list of evaluators that the dispatch, the choice and the tests walk:
// each name once and found by name, the integer rule last, as it runs on
// every CPU, and the test seams of every evaluator on lanes.
#include "fractal/evaluators/evaluators.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fractal/evaluators/vector_evaluator_test_helper.h"

namespace {

TEST(EvaluatorsTest, EachNameOnceAndFoundByIt) {
  std::set<std::string> names;
  for (const Evaluator& evaluator : Evaluators()) {
    EXPECT_TRUE(names.insert(evaluator.name).second) << evaluator.name << " is listed twice";
    EXPECT_EQ(FindEvaluator(evaluator.name), &evaluator) << evaluator.name;
    EXPECT_NE(std::string(evaluator.unit), "") << evaluator.name;
    EXPECT_NE(evaluator.available, nullptr) << evaluator.name;
    EXPECT_NE(evaluator.escape_counts, nullptr) << evaluator.name;
    EXPECT_NE(evaluator.iterate_orbits, nullptr) << evaluator.name;
  }
  for (const char* absent : {"", "x86", "Integer", "integer "}) {
    EXPECT_EQ(FindEvaluator(absent), nullptr) << '"' << absent << '"';
  }
}

TEST(EvaluatorsTest, TheIntegerRuleLastAndEverywhere) {
  ASSERT_FALSE(Evaluators().empty());
  EXPECT_EQ(std::string(Evaluators().back().name), "integer");
  EXPECT_TRUE(Evaluators().back().available());
}

// The seams of every evaluator on lanes are whole; the x87 lockstep and the
// integer rule are not written over a lane set and have none.
TEST(EvaluatorsTest, TestSeamsOfTheEvaluatorsOnLanes) {
  for (const Evaluator& evaluator : Evaluators()) {
    const std::string name = evaluator.name;
    if (name == "x87" || name == "integer") {
      EXPECT_EQ(evaluator.probes, nullptr) << name;
      continue;
    }
    ASSERT_NE(evaluator.probes, nullptr) << name;
    const VectorEvaluatorProbes& probes = *evaluator.probes;
    EXPECT_GT(probes.width, 1) << name;
    EXPECT_NE(probes.orbit_steps, nullptr) << name;
    EXPECT_NE(probes.escape_counts_and_orbits, nullptr) << name;
    EXPECT_NE(probes.rounded_products, nullptr) << name;
    EXPECT_NE(probes.rounded_sums, nullptr) << name;
    EXPECT_NE(probes.fast_step_kernel, nullptr) << name;
  }
}

}  // namespace
