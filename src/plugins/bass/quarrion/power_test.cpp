#include "plugins/bass/quarrion/power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#if defined(__SSE2__)

namespace quarrion::bass {
namespace {

// Both lanes of one call.
std::array<double, 2> Power(double a, double b, double exponent) {
  alignas(16) double out[2];
  _mm_store_pd(out, power(_mm_set_pd(b, a), exponent));
  return {out[0], out[1]};
}

double RelativeError(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// Within 4e-15 over the compressor's range (envelopes from the lowest
// threshold to the guard's limit, exponents of every ratio, |e·ln b| < 10);
// beyond it the error grows with the magnitude of e·ln b, as the rounding of
// that product does.
TEST(Power, AgreesWithTheLibrary) {
  struct Range {
    double lo, hi, elo, ehi;
  };
  std::mt19937_64 random(5);
  for (const Range& r :
       {Range{1e-3, 1e4, -1, 0}, Range{0x1p-990, 0x1p990, -0.7, 0}, Range{1e-6, 1e6, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << "bases " << r.lo << " to " << r.hi);
    std::uniform_real_distribution<double> lnBase(std::log(r.lo), std::log(r.hi));
    std::uniform_real_distribution<double> exponent(r.elo, r.ehi);
    for (int n = 0; n < 200000; ++n) {
      const double a = std::exp(lnBase(random)), b = std::exp(lnBase(random));
      const double e = exponent(random);
      const auto got = Power(a, b, e);
      for (int lane = 0; lane < 2; ++lane) {
        const double base = lane == 0 ? a : b;
        const double bound = 4e-15 + 4e-16 * std::fabs(e * std::log(base));
        ASSERT_LE(RelativeError(got[lane], std::pow(base, e)), bound) << base << " ^ " << e;
      }
    }
  }
}

TEST(Power, OneAndZeroPowersAreExact) {
  for (double e : {-0.999, 1.0 / 6 - 1, -0.5, 0.0}) {  // 1.0 / 6 - 1: ratio 1 : 6
    EXPECT_EQ(Power(1, 1, e)[0], 1) << e;
  }
  for (double b : {1e-3, 0.1, 0.25, 1.0, 10000.0}) {
    EXPECT_EQ(Power(b, b, 0)[0], 1) << b;
    EXPECT_EQ(Power(b, b, -0.0)[1], 1) << b;
  }
}

TEST(Power, BasesAndResultsOutsideTheTablesGoToTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double base, exponent;
  };
  for (const Case& c : {Case{0, -0.5}, Case{1e-310, -0.5}, Case{-2, -1}, Case{inf, -0.5},
                        Case{nan, -0.5}, Case{0x1p1000, -0.5}, Case{1e300, -3}, Case{1e-300, 3}}) {
    SCOPED_TRACE(testing::Message() << c.base << " ^ " << c.exponent);
    const double want = std::pow(c.base, c.exponent);
    // Beside an ordinary lane, which keeps its own result.
    const auto got = Power(c.base, 0.25, c.exponent);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got[0]));
    } else {
      EXPECT_EQ(got[0], want);
    }
    EXPECT_LT(RelativeError(got[1], std::pow(0.25, c.exponent)), 4e-15);
  }
}

}  // namespace
}  // namespace quarrion::bass

#endif
