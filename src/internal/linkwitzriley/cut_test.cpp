/*
 * Checks a single Cut on its own: the coefficients its design yields, the response of two cuts in
 * series, the guard on its output, and what becomes of its memories when it is designed again.
 * Designed() gives a cut at rest whose gain sits in front of its sections, Response() reduces an
 * impulse response to one complex value, and AllMemoriesZero() inspects the raw section memories.
 * Copying a cut copies coefficients and memories alike, so several tests run a twin from the same
 * state and compare outputs exactly.
 */
#include "internal/linkwitzriley/cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace quarrion::linkwitzriley {
namespace {

constexpr double kRate = 44100;

Cut Designed(double frequency, int order, bool highpass, double rate = kRate) {
  Cut c;
  c.ConfigureInputGain(frequency, rate, order, highpass);
  return c;
}

// Response of the signal path `run` (fed one sample at a time) at `frequency`,
// taken as the DFT of its impulse response.
template <typename Run>
std::complex<double> Response(Run run, double frequency, double rate = kRate,
                              int length = 1 << 15) {
  // The sum stops after `length` samples, so the response must have died away by then; the default
  // 32768 samples last about 0.74 s at 44100 Hz.
  std::complex<double> sum = 0;
  for (int n = 0; n < length; ++n) {
    // Called exactly once per n, in rising order: `run` may carry filter memories or its own read
    // index.
    const double y = run(n == 0 ? 1.0 : 0.0);
    sum += y * std::polar(1.0, -2 * std::numbers::pi * frequency * n / rate);
  }
  return sum;
}

// Looks at every section, also those the order does not use, so it is stricter than AtRest(). A
// NaN memory counts as not zero, because NaN != 0 holds.
bool AllMemoriesZero(const Cut& c) {
  for (const auto& s : c.sections())
    if (s.d0 != 0 || s.d1 != 0) return false;
  return true;
}

TEST(CutDesign, FirstOrderAt1000Hz) {
  const double k = std::tan(std::numbers::pi * 1000 / kRate);
  EXPECT_NEAR(k, 0.0713587, 1e-7);
  struct Case {
    bool highpass;
    double b1;
    double gain;
  };
  // k / (1 + k) = 0.0666058 and 1 / (1 + k) = 0.9333942.
  for (const Case& tc : {Case{false, 1, k / (1 + k)}, Case{true, -1, 1 / (1 + k)}}) {
    SCOPED_TRACE(tc.highpass ? "high-pass" : "low-pass");
    const Cut c = Designed(1000, 1, tc.highpass);
    EXPECT_EQ(c.order(), 1);
    EXPECT_NEAR(c.gain(), tc.gain, 1e-15);
    const auto& s = c.sections()[0];
    EXPECT_EQ(s.B0, 1);
    // B1 = 1 puts the low-pass zero at Nyquist; B1 = -1 puts the high-pass zero at 0 Hz.
    EXPECT_EQ(s.B1, tc.b1);
    EXPECT_EQ(s.B2, 0);
    EXPECT_NEAR(s.A1, -0.8667884, 1e-7);
    EXPECT_NEAR(s.A1, (k - 1) / (1 + k), 1e-15);
    EXPECT_EQ(s.A2, 0);
  }
}

TEST(CutDesign, SecondOrderLowPassAt70Hz) {
  const Cut c = Designed(70, 2, false);
  EXPECT_NEAR(std::tan(std::numbers::pi * 70 / kRate), 0.00498670, 1e-8);
  // With k = 0.0049867 the gain is k² / (1 + √2 k + k²) = 2.48672e-5 / 1.0070772.
  EXPECT_NEAR(c.gain(), 2.46924e-5, 1e-10);
  const auto& s = c.sections()[0];
  EXPECT_EQ(s.B0, 1);
  EXPECT_EQ(s.B1, 2);
  EXPECT_EQ(s.B2, 1);
  EXPECT_NEAR(s.A1, -1.9858958, 1e-7);
  EXPECT_NEAR(s.A2, 0.9859946, 1e-7);
}

TEST(CutDesign, WithoutInputGainTheSectionsCarryTheGain) {
  Cut c;
  c.configure(70, kRate, 3, false, false, true);
  const Cut folded = Designed(70, 3, false);
  EXPECT_EQ(c.gain(), 1);
  double product = 1;
  for (int i = 0; i < 2; ++i) {
    const auto& s = c.sections()[i];
    product *= s.B0;
    // Order 3 is a second-order section with numerator 1, 2, 1 followed by a first-order one with
    // 1, 1, each scaled by its own B0.
    EXPECT_DOUBLE_EQ(s.B1, (i == 0 ? 2 : 1) * s.B0);
    EXPECT_EQ(s.A1, folded.sections()[i].A1);
  }
  EXPECT_DOUBLE_EQ(product, folded.gain());
  // Both designs are the same filter.
  Cut a = c, b = folded;
  // An impulse on top of a slow sine exercises transient and steady state. The gain is applied at
  // different points, so the outputs agree only up to rounding.
  for (int n = 0; n < 500; ++n) {
    const double x = std::sin(n * 0.01) + (n == 0);
    EXPECT_NEAR(a.Process(x), b.Process(x), 1e-12);
  }
}

// Order 31 has 15 second-order sections at indexes 0 to 14 and the first-order one at index 15.
// For order 1 the loop runs zero times and index 0 is the first-order section.
TEST(CutDesign, OddOrdersEndWithOneFirstOrderSection) {
  for (int order : {1, 3, 15, 31}) {
    SCOPED_TRACE(order);
    const Cut c = Designed(500, order, false);
    for (int i = 0; i < order / 2; ++i) EXPECT_EQ(c.sections()[i].B2, 1);
    const auto& last = c.sections()[order / 2];
    EXPECT_EQ(last.B1, 1);
    EXPECT_EQ(last.B2, 0);
    EXPECT_EQ(last.A2, 0);
  }
}

TEST(CutDesign, AtOrAboveNyquistLowPassPassesAndHighPassSilences) {
  // 22050 is exactly half the rate, where tan(pi f / rate) has its pole, so the limit itself must
  // already take the special case.
  for (double f : {22050.0, 30000.0}) {
    for (int order : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << f << " Hz order " << order);
      Cut low = Designed(f, order, false);
      Cut high = Designed(f, order, true);
      EXPECT_EQ(low.order(), 0);
      EXPECT_EQ(high.order(), 0);
      for (double x : {0.5, -0.25, 1.0, 3e-3}) {
        EXPECT_EQ(low.Process(x), x);
        EXPECT_EQ(high.Process(x), 0);
      }
    }
  }
}

TEST(CutDesign, UnconfiguredCutIsSilent) {
  Cut c;
  for (double x : {1.0, -0.5, 100.0}) EXPECT_EQ(c.Process(x), 0);
}

// Each branch of a Linkwitz-Riley crossover is two identical cuts in series.
// The branches sum flat: with the same sign for even orders, with the high
// branch inverted for odd ones; each branch is 6 dB down at the split.
TEST(CutResponse, LinkwitzRileyBranchesSumToAllPass) {
  for (int order : {1, 2, 3, 4, 5, 8, 16, 31, 32}) {
    for (double split : {100.0, 1000.0, 5000.0}) {
      SCOPED_TRACE(testing::Message() << "order " << order << " split " << split);
      const double sign = order % 2 ? -1 : 1;
      // The second cut is copied before any sample has run, so both start at rest with equal
      // coefficients but separate memories.
      Cut l1 = Designed(split, order, false), l2 = l1;
      Cut h1 = Designed(split, order, true), h2 = h1;
      const int length = 1 << 16;
      std::vector<double> low(length), high(length);
      for (int n = 0; n < length; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        low[n] = l2.Process(l1.Process(x));
        high[n] = h2.Process(h1.Process(x));
      }
      auto at = [&](const std::vector<double>& v, double f, double s) {
        std::size_t n = 0;
        return Response([&](double) { return s * v[n++]; }, f, kRate, length);
      };
      for (double f : {split / 4, split / 2, split, split * 2, split * 3}) {
        if (f >= kRate / 2) continue;
        const auto sum = at(low, f, 1) + at(high, f, sign);
        EXPECT_NEAR(std::abs(sum), 1, 1e-6) << "at " << f << " Hz";
      }
      // One cut is down to 1/√2 at the split, so two in series give 1/2.
      EXPECT_NEAR(std::abs(at(low, split, 1)), 0.5, 1e-6);
      EXPECT_NEAR(std::abs(at(high, split, 1)), 0.5, 1e-6);
    }
  }
}

// 1e-31 lies below the 1e-30 under which an output is replaced by zero. The long run also covers
// the high-pass, whose response to a constant decays towards zero and would otherwise pass through
// the denormals.
TEST(CutGuard, TinyInputGivesExactZerosNotDenormals) {
  for (bool highpass : {false, true}) {
    Cut c = Designed(1000, 3, highpass);
    for (int n = 0; n < 20000; ++n) ASSERT_EQ(c.Process(1e-31), 0) << "sample " << n;
  }
}

TEST(CutGuard, BlowUpGivesOneZeroAndClearsEveryMemory) {
  Cut c = Designed(200, 4, false);
  for (int n = 0; n < 100; ++n) c.Process(0.5);
  // Make the first section unstable.
  c.sections()[1].A1 = -2.5;
  // Pairs run from the highest index down, so section 1 comes first in order 4. The poles solve z²
  // - 2.5z + 1.2 = 0, giving 1.85 and 0.65; the first lies outside the unit circle and the output
  // grows about 1.85 times per sample.
  c.sections()[1].A2 = 1.2;
  bool blew = false;
  for (int n = 0; n < 100000 && !blew; ++n) {
    const double y = c.Process(0.5);
    if (std::fabs(y) > 10000 || std::isnan(y)) FAIL() << "unguarded output " << y;
    // An exact zero is the sign that the guard acted. The memories are checked at once, since the
    // next sample would fill them again.
    if (y == 0) {
      blew = true;
      EXPECT_TRUE(AllMemoriesZero(c));
    }
  }
  EXPECT_TRUE(blew);
}

TEST(CutGuard, NonNumericOutputClearsEveryMemory) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    Cut c = Designed(1000, 5, true);
    for (int n = 0; n < 50; ++n) c.Process(std::sin(n * 0.3));
    // Without this the check after the bad sample could pass on memories that were zero all along.
    ASSERT_FALSE(AllMemoriesZero(c));
    EXPECT_EQ(c.Process(bad), 0);
    EXPECT_TRUE(AllMemoriesZero(c));
    // It restarts from rest.
    Cut fresh = Designed(1000, 5, true);
    // Exact equality with a new cut shows that clearing the memories leaves the coefficients
    // alone.
    for (int n = 0; n < 50; ++n)
      EXPECT_EQ(c.Process(std::cos(n * 0.2)), fresh.Process(std::cos(n * 0.2)));
  }
}

// At rest means that the memories the order uses are zero, so that a zero
// input gives zeros and changes nothing.
TEST(CutRest, OnlyTheMemoriesInUseCount) {
  Cut c = Designed(300, 4, false);
  EXPECT_TRUE(c.AtRest());
  c.Process(0.25);
  EXPECT_FALSE(c.AtRest());
  c.Reset();
  for (int n = 0; n < 100; ++n) ASSERT_EQ(c.Process(0), 0);
  EXPECT_TRUE(c.AtRest());

  // Order 3 leaves the second memory of its first-order section unused.
  for (int n = 0; n < 200; ++n) c.Process(std::sin(n * 0.05));
  // Going from order 4 to 3 without a reset turns section 1 from second-order into first-order
  // while its d1 keeps the old value.
  c.configure(300, kRate, 3, false, true, false);
  for (auto& s : c.sections()) s.d0 = 0;
  c.sections()[0].d1 = 0;
  ASSERT_NE(c.sections()[1].d1, 0);
  EXPECT_TRUE(c.AtRest());
  // The test for rest is exact: even a value far below the 1e-30 output threshold counts.
  c.sections()[0].d1 = -1e-300;
  EXPECT_FALSE(c.AtRest());
}

TEST(CutReconfigure, FrequencyChangeKeepsMemoriesOrderChangeClearsThem) {
  Cut c = Designed(300, 6, false);
  for (int n = 0; n < 200; ++n) c.Process(std::sin(n * 0.05));
  const auto before = c.sections();
  c.ConfigureInputGain(450, kRate, 6, false);
  for (int i = 0; i < Cut::kMaxSections; ++i) {
    EXPECT_EQ(c.sections()[i].d0, before[i].d0);
    EXPECT_EQ(c.sections()[i].d1, before[i].d1);
  }
  // Confirms that the new frequency took effect, so the kept memories are not just the result of a
  // call that did nothing.
  EXPECT_NE(c.sections()[0].A1, before[0].A1);
  c.ConfigureInputGain(450, kRate, 5, false);
  EXPECT_TRUE(AllMemoriesZero(c));
}

TEST(CutReconfigure, OrderChangeWithoutResetFlagKeepsMemories) {
  Cut c = Designed(300, 2, false);
  for (int n = 0; n < 200; ++n) c.Process(std::sin(n * 0.05));
  const double d0 = c.sections()[0].d0;
  c.configure(300, kRate, 3, false, true, false);
  EXPECT_EQ(c.sections()[0].d0, d0);
}

TEST(CutReconfigure, FirstOrderStepIgnoresStaleSecondMemory) {
  // Section 1 of an order-4 cut holds a d1; as the first-order section of an
  // order-3 cut designed without a reset, that d1 must not leak in.
  Cut c = Designed(300, 4, false);
  for (int n = 0; n < 200; ++n) c.Process(std::sin(n * 0.05));
  ASSERT_NE(c.sections()[1].d1, 0);
  c.configure(300, kRate, 3, false, true, false);
  // The twin differs only in section 1's d1. If the first-order step added d1 into d0, as the
  // second-order step does, the outputs would part from the second sample on.
  Cut ref = c;
  ref.sections()[1].d1 = 0;
  for (int n = 0; n < 100; ++n) EXPECT_EQ(c.Process(0.1), ref.Process(0.1));
}

TEST(CutReconfigure, OrdersBeyondCapacityAreHeldAtThirtyTwo) {
  Cut c = Designed(1000, 40, false);
  EXPECT_EQ(c.order(), Cut::kMaxOrder);
  EXPECT_TRUE(std::isfinite(c.Process(1)));
}

}  // namespace
}  // namespace quarrion::linkwitzriley
