// The choice of the evaluator that draws: by measurement the fastest, an
// evaluator of a speed with an earlier one never chosen over it, one the CPU
// does not run never timed, and a forced name taken only where the CPU runs
// it.
#include "fractal/evaluators/evaluator_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fractal/escape_counts.h"
#include "fractal/evaluators/evaluators.h"
#include "fractal/precision.h"

namespace {

bool Always() { return true; }
bool Never() { return false; }

void Counts(std::span<const Complex> points, std::span<int16_t> counts) {
  for (size_t i = 0; i < points.size(); ++i) counts[i] = EscapeCount(points[i]);
}
// The same counts, at a hundred times the cost: a margin that no preemption
// of a busy machine's scheduler undoes.
void SlowCounts(std::span<const Complex> points, std::span<int16_t> counts) {
  for (int i = 0; i < 100; ++i) Counts(points, counts);
}
void NeverCalled(std::span<const Complex>, std::span<int16_t>) {
  ADD_FAILURE() << "an evaluator the CPU does not run was timed";
}
void NoOrbits(std::span<const Complex>, int16_t, std::span<Complex>) {}

// Twice the cost of Counts, every time.
void TwiceCounts(std::span<const Complex> points, std::span<int16_t> counts) {
  for (int i = 0; i < 2; ++i) Counts(points, counts);
}
// The cost of Counts, but eight times that on its first call, as where
// another process held the first sample up: more than kOutOfTheRunning times
// TwiceCounts, within kWorthAnotherLook of it.
int held_up_calls = 0;
void HeldUpOnce(std::span<const Complex> points, std::span<int16_t> counts) {
  const int times = held_up_calls++ == 0 ? 8 : 1;
  for (int i = 0; i < times; ++i) Counts(points, counts);
}
static_assert(8.0 / 2 > kOutOfTheRunning && 8.0 / 2 < kWorthAnotherLook);

TEST(EvaluatorChoiceTest, MeasuresAndTakesTheFastest) {
  EnsureRoundingRule();
  const Evaluator kList[] = {{"absent", "no unit", Never, NeverCalled, NoOrbits},
                             {"slow", "a slow unit", Always, SlowCounts, NoOrbits},
                             {"fast", "a fast unit", Always, Counts, NoOrbits}};
  const EvaluatorChoice choice = ChooseEvaluator(kList, "");
  ASSERT_NE(choice.chosen, nullptr);
  EXPECT_STREQ(choice.chosen->name, "fast");
  EXPECT_TRUE(choice.forced.empty());
  // A hundred times slower is out of the running after the first round,
  // unless the machine held the fast one up there: then it was timed (in the
  // list's order), and slower. Either way both were measured, and only they.
  ASSERT_EQ(choice.timings.size() + choice.left_out.size(), 2u);
  const EvaluatorTiming& fast = choice.timings.back();
  EXPECT_EQ(fast.evaluator, &kList[2]);
  const EvaluatorTiming& slow =
      choice.left_out.empty() ? choice.timings.front() : choice.left_out.front();
  EXPECT_EQ(slow.evaluator, &kList[1]);
  EXPECT_GT(fast.seconds, 0);
  if (choice.left_out.empty()) {
    EXPECT_GT(slow.seconds, fast.seconds);
  }
  EXPECT_GT(choice.measuring_seconds, fast.seconds);
  EXPECT_EQ(AvailableEvaluatorNames(kList), "slow fast");
}

// One sample held up in the first round does not leave the fastest out: it
// is timed again there, and then draws.
TEST(EvaluatorChoiceTest, ASampleHeldUpDoesNotLeaveTheFastestOut) {
  EnsureRoundingRule();
  held_up_calls = 0;
  // (The first of the list also orders the points: the other's first call
  // is its first sample.)
  const Evaluator kList[] = {{"steady", "a slower unit", Always, TwiceCounts, NoOrbits},
                             {"held", "a fast unit", Always, HeldUpOnce, NoOrbits}};
  const EvaluatorChoice choice = ChooseEvaluator(kList, "");
  ASSERT_NE(choice.chosen, nullptr);
  EXPECT_STREQ(choice.chosen->name, "held");
  EXPECT_TRUE(choice.left_out.empty());
  EXPECT_GT(held_up_calls, 2);
}

#if defined(__linux__)
// The cost of Counts, off the processor for a few milliseconds in every
// call, as a thread that other processes preempt is.
void OffTheProcessor(std::span<const Complex> points, std::span<int16_t> counts) {
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  Counts(points, counts);
}

// On Linux a sample counts the thread's own processor time: the time it
// spends waiting for the processor does not make an evaluator slower.
TEST(EvaluatorChoiceTest, TimeOffTheProcessorDoesNotCount) {
  EnsureRoundingRule();
  const Evaluator kList[] = {{"steady", "a slower unit", Always, TwiceCounts, NoOrbits},
                             {"preempted", "a fast unit", Always, OffTheProcessor, NoOrbits}};
  const EvaluatorChoice choice = ChooseEvaluator(kList, "");
  ASSERT_NE(choice.chosen, nullptr);
  EXPECT_STREQ(choice.chosen->name, "preempted");
}
#endif

TEST(EvaluatorChoiceTest, OfTheSameSpeedTheEarlierOne) {
  const Evaluator a{"a", "", Always, Counts, NoOrbits};
  const Evaluator b{"b", "", Always, Counts, NoOrbits};
  const Evaluator c{"c", "", Always, Counts, NoOrbits};
  const struct {
    double a, b, c;
    const Evaluator* want;
  } kCases[] = {
      {1.00, 1.02, 2.0, &a},  // b is within a few percent of a: a, the earlier
      {1.02, 1.00, 2.0, &a},  // and the other way round
      {1.10, 1.00, 2.0, &b},  // ten percent is a difference
      {2.00, 1.00, 1.01, &b}, {3.00, 2.00, 1.00, &c},
  };
  for (const auto& k : kCases) {
    const EvaluatorTiming timings[] = {{&a, k.a}, {&b, k.b}, {&c, k.c}};
    EXPECT_EQ(Fastest(timings), k.want) << k.a << " " << k.b << " " << k.c;
  }
  EXPECT_EQ(Fastest({}), nullptr);
}

TEST(EvaluatorChoiceTest, ForcedByName) {
  const Evaluator kList[] = {{"absent", "no unit", Never, NeverCalled, NoOrbits},
                             {"present", "a unit", Always, Counts, NoOrbits}};
  const struct {
    const char* name;
    const Evaluator* want;
  } kCases[] = {
      {"present", &kList[1]}, {"absent", nullptr}, {"other", nullptr}, {"Present", nullptr}};
  for (const auto& c : kCases) {
    const EvaluatorChoice choice = ChooseEvaluator(kList, c.name);
    EXPECT_EQ(choice.chosen, c.want) << c.name;
    EXPECT_EQ(choice.forced, c.name);
    EXPECT_TRUE(choice.timings.empty()) << c.name;
  }
}

// Every evaluator of the build can be forced by its name where the CPU runs it.
TEST(EvaluatorChoiceTest, EveryEvaluatorOfTheBuildByName) {
  for (const Evaluator& evaluator : Evaluators()) {
    const EvaluatorChoice choice = ChooseEvaluator(Evaluators(), evaluator.name);
    EXPECT_EQ(choice.chosen, evaluator.available() ? &evaluator : nullptr) << evaluator.name;
  }
}

}  // namespace
