/*
 * Checks that intervals round up to whole milliseconds and that a timer's stop runs once, counted
 * in locals the stop lambdas capture by reference.
 */
#include "framework/ui/uitimer/timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tessel::uitimer {
namespace {

using std::chrono::nanoseconds;

TEST(TimerMilliseconds, IntervalsRoundUpToWholeMilliseconds) {
  // The INT64_MAX row leaves a remainder of 775'807 ns, so it rounds up; adding 999'999 before
  // dividing would overflow there.
  const struct {
    int64_t ns;
    uint64_t ms;
  } cases[] = {
      {1, 1},
      {999'999, 1},
      {1'000'000, 1},
      {1'000'001, 2},
      {1'500'000, 2},
      {30'000'000, 30},
      {INT64_MAX, INT64_MAX / 1'000'000 + 1},
  };
  for (const auto& c : cases) {
    Result<uint64_t> got = Milliseconds(nanoseconds(c.ns));
    ASSERT_TRUE(got) << c.ns;
    EXPECT_EQ(*got, c.ms) << c.ns;
  }
  for (int64_t bad : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
    Result<uint64_t> got = Milliseconds(nanoseconds(bad));
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), "invalid argument");
  }
}

TEST(TimerSet, EachTimerStopsOnceWhoeverStopsIt) {
  std::vector<int> stops(3, 0);
  // Optional, so that reset() can destroy the set while `third` is still held.
  std::optional<timerSet> set;
  set.emplace();
  auto first = set->Add({[&] { ++stops[0]; }});
  auto second = set->Add({[&] { ++stops[1]; }});
  auto third = set->Add({[&] { ++stops[2]; }});
  EXPECT_EQ(set->Size(), 3u);

  first();
  first();
  EXPECT_EQ(stops, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(set->Size(), 2u);

  set->StopAll();
  EXPECT_EQ(stops, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(set->Size(), 0u);
  second();
  set->StopAll();
  set.reset();
  third();  // after the set is gone
  EXPECT_EQ(stops, (std::vector<int>{1, 1, 1}));
}

TEST(TimerSet, AStopMayStopAnotherTimerOfTheSameSet) {
  timerSet set;
  int stops = 0;
  // Captured by reference below and assigned before StopAll runs: calling an empty std::function
  // throws.
  std::function<void()> other;
  auto one = set.Add({[&] {
    ++stops;
    other();
  }});
  other = set.Add({[&] {
    ++stops;
    one();
  }});
  // Both timers leave the set before either stop runs, so each stop's call to the other finds no
  // entry and the two cannot recurse.
  set.StopAll();
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(set.Size(), 0u);
}

}  // namespace
}  // namespace tessel::uitimer
