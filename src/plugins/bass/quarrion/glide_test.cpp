#include "plugins/bass/quarrion/glide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/signal.h"

namespace quarrion::bass {
namespace {

using Values = std::array<double, kControlCount>;

constexpr double kRate = 48000;

// A program's normalized values, with some controls replaced by plain values.
Values Program(int p, std::initializer_list<std::pair<int, double>> plainOverrides = {}) {
  std::array<double, kControlCount> plain;
  for (int c = 0; c < kControlCount; ++c) plain[c] = factoryValues[p * kControlCount + c];
  for (auto [id, v] : plainOverrides) plain[id] = v;
  Values v;
  for (int c = 0; c < kControlCount; ++c) {
    const controlSpec& s = controlSpecs[c];
    if (s.steps > 0) {
      v[c] = std::clamp((plain[c] - s.min) / s.steps, 0.0, 1.0);
      continue;
    }
    const double u = std::clamp((plain[c] - s.min) / (s.max - s.min), 0.0, 1.0);
    v[c] = s.curve > 0 && u > 0 && u < 1 ? std::log1p(u * s.curve) / std::log1p(s.curve) : u;
  }
  return v;
}

// Renders a mono signal on both channels; returns the left output.
std::vector<float> Render(bassState& s, const std::vector<float>& in) {
  std::vector<float> left(in.size()), right(in.size());
  render(s, in.data(), in.data(), left.data(), right.data(), in.size());
  return left;
}

double PeakSecondDifference(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double peak = 0;
  for (std::size_t i = from; i < to; ++i)
    peak = std::max(peak, std::fabs(static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
  return peak;
}

void ExpectSameSettings(const settings& a, const settings& b) {
  EXPECT_EQ(a.frequency, b.frequency);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.divider, b.divider);
  EXPECT_EQ(a.shape, b.shape);
  EXPECT_EQ(a.mix, b.mix);
  EXPECT_EQ(a.balance, b.balance);
  EXPECT_EQ(a.sign, b.sign);
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.exponent, b.exponent);
  EXPECT_EQ(a.attack, b.attack);
  EXPECT_EQ(a.release, b.release);
  EXPECT_EQ(a.makeup, b.makeup);
}

// A move changes nothing before its block, starts with it, and ends with the
// state exactly where a fresh one configured with the new values would be,
// back on the constant path.
TEST(Glide, MovesStartAtTheirBlockAndEndExactlyAtTheTargets) {
  const Values moved = Program(0, {{kBalance, 60},
                                   {kThreshold, -5},
                                   {kRatio, 2},
                                   {kSplitFrequency, 150},
                                   {kSplitOrder, 5},
                                   {kMode, kModeMidOnly}});
  bassState still(kRate), moving(kRate);
  configure(still, Program(0));
  configure(moving, Program(0));
  const auto tone = testhost::Sine(100, 0.5, kRate, 4800);
  EXPECT_EQ(Render(still, tone), Render(moving, tone));
  EXPECT_FALSE(moving.moving.active);

  configure(moving, moved);
  ExpectSameSettings(moving, [&] {
    bassState fresh(kRate);
    configure(fresh, moved);
    return static_cast<settings>(fresh);
  }());
  const std::vector<float> part(tone.begin(), tone.begin() + 1000);
  const auto a = Render(still, part), b = Render(moving, part);
  EXPECT_NE(std::vector<float>(a.begin(), a.begin() + 16),
            std::vector<float>(b.begin(), b.begin() + 16));
  EXPECT_TRUE(moving.moving.active);
  Render(moving, tone);
  EXPECT_FALSE(moving.moving.active);
  EXPECT_EQ(moving.channels[0].low[0].order(), 5);

  // Unchanged values start nothing, and time constants act at once.
  configure(moving, moved);
  EXPECT_FALSE(moving.moving.active);
  Values slower = moved;
  slower[kRelease] = 0.6;
  configure(moving, slower);
  EXPECT_FALSE(moving.moving.active);
  EXPECT_NE(moving.release, still.release);
}

// A second change of the structure while a fade runs waits for it, and the
// engine then fades on to the latest one.
TEST(Glide, StructureChangesDuringAFadeWaitForIt) {
  bassState s(kRate);
  configure(s, Program(0));
  const auto tone = testhost::Sine(100, 0.5, kRate, 4800);
  Render(s, tone);
  configure(s, Program(0, {{kSplitOrder, 5}}));
  Render(s, std::vector<float>(tone.begin(), tone.begin() + 10));
  configure(s, Program(0, {{kSplitOrder, 7}, {kMode, kModeStereo}}));
  Render(s, std::vector<float>(tone.begin(), tone.begin() + 10));
  EXPECT_EQ(s.moving.nextOrder, 5);
  EXPECT_EQ(s.moving.nextMode, kModeLightMidOnly);
  const auto out = Render(s, tone);
  EXPECT_FALSE(s.moving.active);
  EXPECT_EQ(s.moving.order, 7);
  EXPECT_EQ(s.moving.mode, kModeStereo);
  for (const channel& ch : s.channels) EXPECT_EQ(ch.high[1].order(), 7);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// Under Crossover Only the output is the input through an all-pass at any
// split frequency: a sine keeps its amplitude. Sweeps down and up at low and
// high orders, retargeted on the way, must neither ring up nor click. The
// all-pass's phase at the tone moves with the split, by many cycles at high
// orders, which bends the tone's pitch while it moves; the bounds on the
// second difference allow for that.
TEST(Glide, FrequencySweepsStayStableAndQuietAtEveryOrder) {
  struct Case {
    int order;
    double bound;  // in peaks of the tone's own second difference
  };
  for (const Case c : {Case{1, 2}, Case{3, 2}, Case{16, 4}, Case{32, 8}}) {
    for (double to : {30.0, 3000.0}) {
      SCOPED_TRACE(testing::Message() << "order " << c.order << ", 300 Hz to " << to);
      const auto program = [&](double split) {
        return Program(1, {{kSplitFrequency, split}, {kSplitOrder, c.order}});
      };
      bassState s(kRate);
      configure(s, program(300));
      const auto tone = testhost::Sine(100, 0.5, kRate, 48000);
      const auto piece = [&](std::size_t from, std::size_t to) {
        return std::vector<float>(tone.begin() + static_cast<std::ptrdiff_t>(from),
                                  tone.begin() + static_cast<std::ptrdiff_t>(to));
      };
      std::vector<float> out = Render(s, piece(0, 24000));
      configure(s, program(to));
      const auto first = Render(s, piece(24000, 25000));
      configure(s, program(20000));
      const auto rest = Render(s, piece(25000, tone.size()));
      out.insert(out.end(), first.begin(), first.end());
      out.insert(out.end(), rest.begin(), rest.end());
      EXPECT_FALSE(s.moving.active);
      const double own = PeakSecondDifference(out, 20000, 24000);
      EXPECT_LE(PeakSecondDifference(out, 24000, out.size()), c.bound * own);
      for (float v : out) ASSERT_LT(std::fabs(v), 1.0f);
      // All in the bass path at the end, through its DC blocker.
      EXPECT_NEAR(testhost::Amplitude(out, 100, kRate, 44000),
                  0.5 * testhost::DcBlockerGain(kDcBlockHz, 100, kRate), 1e-3);
    }
  }
}

}  // namespace
}  // namespace quarrion::bass
