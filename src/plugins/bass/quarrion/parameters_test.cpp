#include "plugins/bass/quarrion/parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrion::bass {
namespace {

TEST(ReleaseValue, ReadsEachControlInSinglePrecision) {
  struct Case {
    int id;
    double normalized;
    float plain;
  };
  const Case cases[] = {
      {kSplitFrequency, 0, 20},
      {kSplitFrequency, 1, 20000},
      {kSplitOrder, 0, 1},
      {kSplitOrder, 1, 32},
      {kSplitOrder, 2.0 / 31, 3},
      {kDivider, 0.5, 50},
      {kThreshold, 0, -60},
      {kThreshold, 1, 1},
      {kRatio, 1, 1000},
      {kAttack, 1, 1000000},
      {kBalance, 0, -100},
      {kBalance, 0.5, 0},
      {kMode, 1, 3},
      {kMode, 1.0 / 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << controlSpecs[c.id].name << " at " << c.normalized);
    EXPECT_FLOAT_EQ(releaseValue(controlSpecs[c.id], c.normalized), c.plain);
  }
  // The logarithmic defaults come back close to their plain values.
  EXPECT_NEAR(releaseValue(controlSpecs[kSplitFrequency], 0.353844), 70, 0.01);
  EXPECT_NEAR(releaseValue(controlSpecs[kRatio], 0.259467), 6, 0.001);
  EXPECT_NEAR(releaseValue(controlSpecs[kAttack], 0.283162), 50, 0.01);
  EXPECT_NEAR(releaseValue(controlSpecs[kRelease], 0.424749), 50, 0.01);
}

TEST(ReleaseValue, DoesNotClampOrRound) {
  EXPECT_FLOAT_EQ(releaseValue(controlSpecs[kDivider], 1.5), 150);
  EXPECT_FLOAT_EQ(releaseValue(controlSpecs[kSplitOrder], 0.5), 16.5f);
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
  struct Case {
    double x;
    int want;
  };
  for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{16.5, 16}, Case{2.4999, 2},
                        Case{2.5001, 3}, Case{-2.5, -2}, Case{3.0000002, 3}}) {
    EXPECT_EQ(roundHalfEven(c.x), c.want) << c.x;
  }
}

}  // namespace
}  // namespace quarrion::bass
