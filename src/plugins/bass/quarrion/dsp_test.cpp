#include "plugins/bass/quarrion/dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "support/signal.h"

namespace quarrion::bass {
namespace {

using testhost::Amplitude;
using testhost::Sine;

using Values = std::array<double, kControlCount>;

// Normalization of a plain value by the control table's mapping.
double Normalize(const controlSpec& c, double plain) {
  if (c.steps > 0) return std::clamp((plain - c.min) / c.steps, 0.0, 1.0);
  const double u = std::clamp((plain - c.min) / (c.max - c.min), 0.0, 1.0);
  if (c.curve > 0 && u > 0 && u < 1) return std::log1p(u * c.curve) / std::log1p(c.curve);
  return u;
}

// A program's values, with some controls replaced by plain values.
Values Program(int p, std::initializer_list<std::pair<int, double>> plainOverrides = {}) {
  std::array<double, kControlCount> plain;
  for (int c = 0; c < kControlCount; ++c) plain[c] = factoryValues[p * kControlCount + c];
  for (auto [id, v] : plainOverrides) plain[id] = v;
  Values v;
  for (int c = 0; c < kControlCount; ++c) v[c] = Normalize(controlSpecs[c], plain[c]);
  return v;
}

bassState Configured(const Values& v, double rate = 44100) {
  bassState s(rate);
  configure(s, v);
  return s;
}

struct Stereo {
  std::vector<float> left, right;
};

Stereo Render(bassState& s, const std::vector<float>& left, const std::vector<float>& right) {
  Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
  render(s, left.data(), right.data(), out.left.data(), out.right.data(), left.size());
  return out;
}

bool SameCuts(const channel& a, const channel& b) {
  return std::memcmp(&a.low, &b.low, sizeof a.low) == 0 &&
         std::memcmp(&a.high, &b.high, sizeof a.high) == 0;
}

TEST(Settings, DefaultProgramAt44100) {
  const bassState s = Configured(Program(0));
  EXPECT_NEAR(s.frequency, 70, 0.01);
  EXPECT_EQ(s.order, 3);
  EXPECT_EQ(s.mode, kModeLightMidOnly);
  EXPECT_EQ(s.sign, -1);
  // Threshold -20 dB, ratio 1 : 6, attack 50 us (2.205 samples) and release
  // 50 ms (2205 samples) at 44100 Hz; the plain values come back from their
  // normalized defaults to about single precision.
  EXPECT_NEAR(s.threshold, 0.1, 1e-12);
  EXPECT_NEAR(s.exponent, 1.0 / 6 - 1, 1e-7);
  EXPECT_NEAR(s.makeup, std::pow(0.1, -5.0 / 6), 1e-6);
  EXPECT_NEAR(s.attack, 1 - std::pow(0.5, 1 / 2.205), 1e-7);
  EXPECT_NEAR(s.release, std::pow(0.5, 1 / 2205.0), 1e-10);
  for (auto pair : {s.divider, s.shape, s.mix}) {
    EXPECT_EQ(pair[0], 0.5);
    EXPECT_EQ(pair[1], 0.5);
  }
  EXPECT_EQ(s.balance[0], 1);
  EXPECT_EQ(s.balance[1], 1);
}

TEST(Settings, CrossoverOnlyProgram) {
  const bassState s = Configured(Program(1));
  EXPECT_EQ(s.order, 1);
  EXPECT_EQ(s.sign, -1);
  EXPECT_EQ(s.mode, kModeStereo);
  EXPECT_EQ(s.exponent, 0);
  EXPECT_EQ(s.makeup, 1);
  EXPECT_EQ(s.mix[0], 0);
  EXPECT_EQ(s.mix[1], 1);
  EXPECT_EQ(s.divider[0], 0);
  EXPECT_EQ(s.shape[0], 0);
}

TEST(Settings, EvenOrderHasPositiveSign) {
  EXPECT_EQ(Configured(Program(3)).order, 4);
  EXPECT_EQ(Configured(Program(3)).sign, 1);
}

TEST(Settings, BalanceWeighsBassPathAgainstHighBand) {
  struct Case {
    double balance;
    double bass, high;
  };
  for (const Case& c : {Case{-100, 2, 0}, Case{0, 1, 1}, Case{100, 0, 2}}) {
    const bassState s = Configured(Program(0, {{kBalance, c.balance}}));
    EXPECT_EQ(s.balance[0], c.bass) << c.balance;
    EXPECT_EQ(s.balance[1], c.high) << c.balance;
  }
}

TEST(Settings, CutsAreDesignedForTheStateRate) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const bassState s = Configured(Program(0), rate);
    linkwitzriley::Cut low, high;
    low.ConfigureInputGain(s.frequency, rate, 3, false);
    high.ConfigureInputGain(s.frequency, rate, 3, true);
    for (const channel& ch : s.channels) {
      for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(ch.low[j].gain(), low.gain());
        EXPECT_EQ(ch.low[j].sections()[0].A1, low.sections()[0].A1);
        EXPECT_EQ(ch.high[j].gain(), high.gain());
      }
    }
    // 50 us and 50 ms are half-rise and half-decay times at this rate.
    EXPECT_NEAR(std::pow(1 - s.attack, 50e-6 * rate), 0.5, 1e-6);
    EXPECT_NEAR(std::pow(s.release, 50e-3 * rate), 0.5, 1e-6);
  }
}

TEST(Configure, FirstCallConfiguresEvenWhenValuesLookStored) {
  // A fresh state stores all-zero values; all-zero controls must still be
  // derived (order 1, 20 Hz).
  const bassState s = Configured(Values{});
  EXPECT_EQ(s.order, 1);
  EXPECT_EQ(s.frequency, 20);
  EXPECT_EQ(s.channels[0].low[0].order(), 1);
}

TEST(Configure, UnchangedValuesLeaveTheStateUntouched) {
  bassState s = Configured(Program(0));
  const auto in = Sine(60, 0.5, 44100, 4096);
  Render(s, in, in);
  bassState before = s;
  configure(s, Program(0));
  EXPECT_EQ(std::memcmp(static_cast<void*>(&before), static_cast<void*>(&s), sizeof s), 0);
}

TEST(Configure, RatioAloneChangesOnlyTheGainLaw) {
  bassState s = Configured(Program(0));
  const auto in = Sine(60, 0.5, 44100, 4096);
  Render(s, in, in);
  const bassState before = s;
  configure(s, Program(0, {{kRatio, 4}}));
  EXPECT_NEAR(s.exponent, -0.75, 1e-6);
  EXPECT_NEAR(s.makeup, 1 / std::pow(s.threshold, 0.75), 1e-9);
  EXPECT_NE(s.makeup, before.makeup);
  for (int c = 0; c < 2; ++c) EXPECT_TRUE(SameCuts(s.channels[c], before.channels[c]));
  EXPECT_EQ(s.threshold, before.threshold);
  EXPECT_EQ(s.attack, before.attack);
}

// A move of the frequency or the order reaches the cuts while rendering: the
// frequency glides with the memories kept, the order fades over to cuts that
// start from rest, and both end at exactly the design of the new values.
TEST(Configure, MovesEndAtTheNewDesign) {
  bassState s = Configured(Program(0));
  const auto in = Sine(60, 0.5, 44100, 8192);
  Render(s, in, in);
  const bassState before = s;
  configure(s, Program(0, {{kSplitFrequency, 90}}));
  for (int c = 0; c < 2; ++c) EXPECT_TRUE(SameCuts(s.channels[c], before.channels[c]));
  // The first frame of the glide still runs the old design.
  Render(s, std::vector<float>(1, 0.5f), std::vector<float>(1, 0.5f));
  EXPECT_NE(s.channels[0].low[0].sections()[0].d0, 0);
  Render(s, in, in);
  EXPECT_FALSE(s.moving.active);
  const bassState at90 = Configured(Program(0, {{kSplitFrequency, 90}}));
  const auto sameDesign = [](const bassState& a, const bassState& b) {
    for (int c = 0; c < 2; ++c) {
      for (const auto cuts : {&channel::low, &channel::high}) {
        for (int j = 0; j < 2; ++j) {
          const linkwitzriley::Cut &x = (a.channels[c].*cuts)[j], &y = (b.channels[c].*cuts)[j];
          if (x.order() != y.order() || x.gain() != y.gain()) return false;
          for (int i = 0; i < linkwitzriley::Cut::kMaxSections; ++i)
            if (x.sections()[i].A1 != y.sections()[i].A1 ||
                x.sections()[i].A2 != y.sections()[i].A2)
              return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(sameDesign(s, at90));

  configure(s, Program(0, {{kSplitFrequency, 90}, {kSplitOrder, 5}}));
  EXPECT_EQ(s.order, 5);
  // One silent frame into the fade the new first low cut holds no more than
  // the guard offset, while the old one still rings.
  Render(s, std::vector<float>(1, 0.0f), std::vector<float>(1, 0.0f));
  const linkwitzriley::Cut &fresh = s.moving.incoming[0].low[1], &old = s.channels[0].low[1];
  EXPECT_EQ(fresh.order(), 5);
  EXPECT_EQ(old.order(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(fresh.sections()[i].d0), 1e-20) << i;
  EXPECT_GT(std::fabs(old.sections()[0].d0), 1e-6);
  Render(s, in, in);
  EXPECT_FALSE(s.moving.active);
  EXPECT_TRUE(sameDesign(s, Configured(Program(0, {{kSplitFrequency, 90}, {kSplitOrder, 5}}))));
}

// Flat but for the bass path's DC blocker, which takes 0.13 dB off 40 Hz.
// (Before the blocker this was flat to 0.5e-3 at every frequency.)
TEST(Render, CrossoverOnlyPassesSinesAtUnchangedAmplitude) {
  for (double f : {40.0, 200.0, 1000.0, 3000.0, 12000.0}) {
    SCOPED_TRACE(f);
    bassState s = Configured(Program(1));
    const auto in = Sine(f, 0.5, 44100, 44100);
    const Stereo out = Render(s, in, in);
    const double want = 0.5 * testhost::DcBlockerGain(kDcBlockHz, f, 44100);
    EXPECT_NEAR(Amplitude(out.left, f, 44100, 4410), want, 0.5e-3);
    EXPECT_NEAR(Amplitude(out.right, f, 44100, 4410), want, 0.5e-3);
  }
}

// The low path's guard offset is a constant, and the DC blocker takes it
// out too. (Silence once came out as the offset itself, 1e-24.)
TEST(Render, CrossoverOnlySilenceGivesNoMoreThanTheLowPathOffset) {
  bassState s = Configured(Program(1));
  const std::vector<float> zeros(8192, 0.0f);
  const Stereo out = Render(s, zeros, zeros);
  for (float v : out.left) ASSERT_LE(std::fabs(v), 1.01e-24f);
  EXPECT_LT(std::fabs(out.left.back()), 1e-26);
  EXPECT_EQ(out.left.back(), out.right.back());
}

TEST(Render, DefaultProgramAddsTheSubOctave) {
  bassState s = Configured(Program(0));
  const std::vector<float> in = Sine(100, 0.5, 44100, 44100), zeros(44100, 0.0f);
  const Stereo out = Render(s, in, zeros);
  // The sub-octave comes from the mid, so both sides carry it; the tone
  // itself stays on the left. (This test once asked for the tone on the
  // right as well: the side's high band was out of phase with the mid's and
  // put it there.)
  for (const auto* ch : {&out.left, &out.right}) {
    const double sub = Amplitude(*ch, 50, 44100, 11025);
    EXPECT_GT(sub, 0.1);
    EXPECT_GT(sub, 0.3 * Amplitude(out.left, 100, 44100, 11025));
  }
  EXPECT_GT(Amplitude(out.left, 100, 44100, 11025), 0.05);
  EXPECT_LT(Amplitude(out.right, 100, 44100, 11025), 0.05 * Amplitude(out.left, 100, 44100, 11025));
  // Without the divider there is no 50 Hz at all.
  bassState plain = Configured(Program(0, {{kDivider, 0}}));
  const Stereo ref = Render(plain, in, zeros);
  EXPECT_LT(Amplitude(ref.left, 50, 44100, 11025), 0.01 * Amplitude(out.left, 50, 44100, 11025));
}

// Silence in, silence out: the square wave sounds only while a note does.
// (Silence once settled to a constant 0.261 here: the square wave stood
// still and its constant part, compressed, came out as DC.)
TEST(Render, SilenceUnderDefaultProgramStaysSilent) {
  bassState s = Configured(Program(0));
  const std::vector<float> zeros(44100, 0.0f);
  const Stereo out = Render(s, zeros, zeros);
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    ASSERT_LT(std::fabs(out.left[i]), 1e-20f) << "sample " << i;
    ASSERT_EQ(out.left[i], out.right[i]) << "sample " << i;
  }
}

// A plain crossover whose balance picks one branch: the bass path or the
// high band, each doubled at the ends of the control.
TEST(Render, BalanceEndsKeepOneBranchDoubled) {
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(modeNames[mode]);
    const auto program = [&](double balance) {
      return Program(
          1, {{kSplitFrequency, 1000}, {kSplitOrder, 4}, {kMode, mode}, {kBalance, balance}});
    };
    const std::vector<float> low = Sine(100, 0.25, 44100, 22050);
    const std::vector<float> high = Sine(8000, 0.25, 44100, 22050);
    struct Case {
      double balance;
      double lowGain, highGain;
    };
    for (const Case& c : {Case{-100, 2, 0}, Case{100, 0, 2}}) {
      SCOPED_TRACE(c.balance);
      // Left only, so that the mid modes see a side signal as well.
      const std::vector<float> zeros(low.size(), 0.0f);
      bassState a = Configured(program(c.balance));
      const Stereo lo = Render(a, low, zeros);
      bassState b = Configured(program(c.balance));
      const Stereo hi = Render(b, high, zeros);
      EXPECT_NEAR(Amplitude(lo.left, 100, 44100, 4410), 0.25 * c.lowGain, 0.01);
      EXPECT_NEAR(Amplitude(hi.left, 8000, 44100, 4410), 0.25 * c.highGain, 0.01);
    }
  }
}

TEST(Render, MonoInputGivesIdenticalChannelsInMidModes) {
  for (int mode : {kModeMidOnly, kModeLightMidOnly}) {
    for (int p = 0; p < kProgramCount; ++p) {
      SCOPED_TRACE(testing::Message() << "program " << p << " mode " << mode);
      bassState s = Configured(Program(p, {{kMode, mode}}));
      std::vector<float> in(8192);
      unsigned x = 1;
      for (float& v : in) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
      }
      const Stereo out = Render(s, in, in);
      EXPECT_EQ(out.left, out.right);
    }
  }
}

// The side signal carries no guard offsets, so after a signal stops its
// filter memories decay toward zero; they must not linger as denormals.
TEST(Render, SilenceAfterASignalLeavesNoDenormalMemories) {
  for (int mode : {kModeMidOnly, kModeLightMidOnly, kModeStereo}) {
    SCOPED_TRACE(modeNames[mode]);
    bassState s = Configured(Program(0, {{kMode, mode}}));
    std::vector<float> l(44100), r(44100);
    unsigned x = 3;
    for (std::size_t i = 0; i < l.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      l[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
      x = x * 1664525u + 1013904223u;
      r[i] = static_cast<float>(x >> 8) / (1 << 24) - 0.5f;
    }
    Render(s, l, r);
    const std::vector<float> zeros(44100, 0.0f);
    for (int second = 0; second < 6; ++second) {
      Render(s, zeros, zeros);
      for (const channel& ch : s.channels) {
        for (const auto* branch : {&ch.low, &ch.high}) {
          for (const auto& cut : *branch) {
            for (const auto& sec : cut.sections()) {
              ASSERT_NE(std::fpclassify(sec.d0), FP_SUBNORMAL) << "after " << second + 1 << " s";
              ASSERT_NE(std::fpclassify(sec.d1), FP_SUBNORMAL) << "after " << second + 1 << " s";
            }
          }
        }
      }
    }
  }
}

#if defined(__SSE2__)
// Equal channels from the start (the side at rest), different ones, equal
// ones again until the side has decayed, silence, equal infinities (every cut
// runs away) and an infinity on the left only.
struct RenderInput {
  std::vector<float> l, r;
  std::size_t decayed = 0;  // where the silence starts
};

RenderInput TrickyInput() {
  RenderInput in;
  std::vector<float>&l = in.l, &r = in.r;
  const auto add = [&](const std::vector<float>& a, const std::vector<float>& b) {
    l.insert(l.end(), a.begin(), a.end());
    r.insert(r.end(), b.begin(), b.end());
  };
  const auto tone = Sine(100, 0.4, 44100, 3000);
  const auto other = Sine(330, 0.3, 44100, 3000);
  add(tone, tone);
  add(tone, other);
  // The side's memories take about 3.5 s to decay to exact zeros.
  const auto longTone = Sine(60, 0.5, 44100, 5 * 44100);
  add(longTone, longTone);
  const std::size_t decayed = l.size();
  const std::vector<float> zeros(3000, 0.0f);
  add(zeros, zeros);
  const std::vector<float> inf(3, std::numeric_limits<float>::infinity());
  add(inf, inf);
  add(tone, tone);
  add(inf, std::vector<float>(tone.begin(), tone.begin() + 3));
  add(other, tone);
  in.decayed = decayed;
  return in;
}

// Renders the input in blocks of a length that is no multiple of the runs,
// so that runs end inside the input.
Stereo RenderInBlocks(bassState& state, const RenderInput& in) {
  Stereo out;
  out.left.resize(in.l.size());
  out.right.resize(in.l.size());
  for (std::size_t at = 0; at < in.l.size(); at += 1000) {
    const std::size_t n = std::min<std::size_t>(1000, in.l.size() - at);
    render(state, in.l.data() + at, in.r.data() + at, out.left.data() + at, out.right.data() + at,
           n);
  }
  return out;
}

// The renderer works in runs of samples, runs the two channels' cuts side by
// side in one register, builds in the shapes of some orders and may skip work
// whose result it knows; it must still give, bit for bit, what the engine's
// per-sample steps give, at every order.
TEST(Render, EqualsTheEngineSampleBySample) {
  const RenderInput in = TrickyInput();
  const std::vector<float>&l = in.l, &r = in.r;
  const std::size_t decayed = in.decayed;
  for (int mode = 0; mode < 4; ++mode)
    for (int order : {1, 2, 3, 4, 7, 32}) {
      SCOPED_TRACE(modeNames[mode]);
      SCOPED_TRACE(order);
      const Values v = Program(0, {{kMode, mode}, {kSplitOrder, order}});
      bassState rendered = Configured(v);
      rendered.steady = baselineSteadyRenderer();
      Stereo got;
      got.left.resize(l.size());
      got.right.resize(l.size());
      // Blocks of a length that is no multiple of the runs, so that runs end
      // inside the input.
      for (std::size_t at = 0; at < l.size(); at += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, l.size() - at);
        render(rendered, l.data() + at, r.data() + at, got.left.data() + at, got.right.data() + at,
               n);
        // At higher orders the side takes longer to come to rest.
        if (mode % 2 != 0 && order == 3 && at < decayed && decayed <= at + n) {
          for (const auto* branch : {&rendered.channels[1].low, &rendered.channels[1].high})
            for (const auto& cut : *branch) EXPECT_TRUE(cut.AtRest()) << "the side has not decayed";
        }
      }

      bassState s = Configured(v);
      const unsigned saved = _mm_getcsr();
      _mm_setcsr(saved | 0x8040);  // the renderer's flush-to-zero mode
      const bool mid = mode % 2 != 0, light = mode >= 2;
      Stereo want;
      for (std::size_t i = 0; i < l.size(); ++i) {
        const double li = l[i], ri = r[i];
        if (mid) {
          const double e = enhance(s, s.channels[0], light, true, li + ri);
          const double sd = side(s, s.channels[1], light, li - ri);
          want.left.push_back(static_cast<float>((sd + e) * 0.5));
          want.right.push_back(static_cast<float>((e - sd) * 0.5));
        } else {
          want.left.push_back(static_cast<float>(enhance(s, s.channels[0], light, false, li)));
          want.right.push_back(static_cast<float>(enhance(s, s.channels[1], light, false, ri)));
        }
      }
      _mm_setcsr(saved);

      for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(std::memcmp(&got.left[i], &want.left[i], sizeof(float)), 0)
            << "left, sample " << i << ": " << got.left[i] << " against " << want.left[i];
        ASSERT_EQ(std::memcmp(&got.right[i], &want.right[i], sizeof(float)), 0)
            << "right, sample " << i << ": " << got.right[i] << " against " << want.right[i];
      }
    }
}

// The build for wider instruction sets fuses multiplications and additions,
// so it rounds differently, but only in the last bits: the same input gives
// the baseline's output to well within what the 32-bit output can show.
TEST(Render, FastestBuildAgreesWithTheBaseline) {
  if (fastestSteadyRenderer() == baselineSteadyRenderer())
    GTEST_SKIP() << "this processor runs the baseline build only";
  const RenderInput in = TrickyInput();
  for (int mode = 0; mode < 4; ++mode)
    for (int order : {1, 2, 3, 4, 7, 32}) {
      SCOPED_TRACE(modeNames[mode]);
      SCOPED_TRACE(order);
      const Values v = Program(0, {{kMode, mode}, {kSplitOrder, order}});
      bassState baseline = Configured(v), fastest = Configured(v);
      baseline.steady = baselineSteadyRenderer();
      fastest.steady = fastestSteadyRenderer();
      const Stereo want = RenderInBlocks(baseline, in), got = RenderInBlocks(fastest, in);
      double worst = 0;
      for (std::size_t i = 0; i < in.l.size(); ++i)
        for (const auto ch : {&Stereo::left, &Stereo::right}) {
          const double a = (got.*ch)[i], b = (want.*ch)[i];
          ASSERT_EQ(std::isfinite(a), std::isfinite(b)) << "sample " << i;
          if (std::isfinite(a)) worst = std::max(worst, std::fabs(a - b));
        }
      EXPECT_LE(worst, 1e-7);
    }
}
#endif

// The compressor takes the power only now and then; its gains must still be
// the power's to within its rounding, whatever the envelope does: decay
// slowly, rise, jump, dip below the threshold, and while the ratio changes.
TEST(CompressorGain, FollowsThePowerOfTheEnvelope) {
  struct Case {
    const char* name;
    double ratio;
  };
  for (const Case& c : {Case{"default", 6}, Case{"limiting", 1000}, Case{"none", 1},
                        Case{"gentle", 1.3}}) {
    SCOPED_TRACE(c.name);
    const bassState s = Configured(Program(0, {{kRatio, c.ratio}}));
    channel ch;
    std::vector<double> envelopes;
    double p = 0.05;
    for (int i = 0; i < 400; ++i) envelopes.push_back(p *= 1.01);  // rising through the threshold
    for (int i = 0; i < 3000; ++i) envelopes.push_back(p *= 0.9997);  // a slow release
    for (double jump : {2.0, 0.5, 30.0, 1e-3, 1.0, 1.0 / 0.9, 0.9})
      for (int i = 0; i < 40; ++i) envelopes.push_back(p *= (i == 0 ? jump : 0.9999));
    for (const double e : envelopes) {
      const double got = compressorGain(s, ch, e);
      if (e < s.threshold) {
        ASSERT_EQ(got, s.makeup) << e;
      } else {
        const double want = std::pow(e, s.exponent);
        ASSERT_LE(std::fabs(got - want), 1e-14 * want) << e;
      }
    }
  }
  // An anchor taken for one ratio is not used for another.
  const bassState a = Configured(Program(0, {{kRatio, 6}}));
  const bassState b = Configured(Program(0, {{kRatio, 2}}));
  channel ch;
  for (int i = 0; i < 20; ++i) {
    const bassState& s = i % 2 == 0 ? a : b;
    const double e = 0.5 + 1e-3 * i;
    EXPECT_LE(std::fabs(compressorGain(s, ch, e) - std::pow(e, s.exponent)),
              1e-14 * std::pow(e, s.exponent));
  }
}

#if defined(__SSE2__)
TEST(Render, LeavesTheCallersFloatingPointModeAsItWas) {
  // The control bits; the low six are sticky exception flags.
  const auto mode = [] { return _mm_getcsr() & ~0x3Fu; };
  const unsigned before = mode();
  bassState s = Configured(Program(0));
  const auto in = Sine(100, 0.5, 44100, 256);
  Render(s, in, in);
  EXPECT_EQ(mode(), before);
}
#endif

TEST(Render, FreshStateRestartsTheDivider) {
  // The first negative-going zero crossing of the low band flips the phase.
  bassState s = Configured(Program(0));
  EXPECT_EQ(s.channels[0].phase, 1);
  const auto in = Sine(50, 0.5, 44100, 2000);
  float last = 1;
  int flips = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    float l = in[i], out = 0;
    render(s, &l, &l, &out, &out, 1);
    if (s.channels[0].phase != last) {
      ++flips;
      if (flips == 1) {
        EXPECT_EQ(s.channels[0].phase, -1);
      }
      last = s.channels[0].phase;
    }
  }
  EXPECT_GE(flips, 1);
}

TEST(Render, ResponseIsSixDecibelsDownAtTheSplitAtEveryRate) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (double split : {70.0, 1000.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, split " << split);
      // Stereo plain crossover; balance picks the branch (doubled).
      const auto branch = [&](double balance, double f) {
        bassState s = Configured(
            Program(1, {{kSplitFrequency, split}, {kSplitOrder, 3}, {kBalance, balance}}), rate);
        const auto n = static_cast<std::size_t>(rate * 2);
        const auto in = Sine(f, 0.5, rate, n);
        const Stereo out = Render(s, in, in);
        return Amplitude(out.left, f, rate, n / 2) / 2 / 0.5;
      };
      // -6 dB is amplitude 0.5; within 1 % of the split on either side.
      // The bass branch ends in the DC blocker, whose own gain at the split
      // comes on top (0.995 at 70 Hz).
      const double at = releaseValue(controlSpecs[kSplitFrequency],
                                     Normalize(controlSpecs[kSplitFrequency], split));
      for (double balance : {-100.0, 100.0}) {
        const bool low = balance < 0;
        const double half = low ? 0.5 * testhost::DcBlockerGain(kDcBlockHz, at, rate) : 0.5;
        EXPECT_NEAR(branch(balance, at), half, 2e-3);
        const double below = branch(balance, at * 0.99), above = branch(balance, at * 1.01);
        EXPECT_GT(low ? below : above, half);
        EXPECT_LT(low ? above : below, half);
      }
    }
  }
}

}  // namespace
}  // namespace quarrion::bass
