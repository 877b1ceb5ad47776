// Harmonics and Listen, measured as a listener would: loudness through a
// small speaker, the harmonics' level against the note's at soft and loud
// playing, what folds over half the rate, and what Listen lets through.
#include "plugins/bass/quarrion/harmonics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "plugins/bass/quarrion/dsp.h"
#include "support/signal.h"

namespace quarrion::bass {
namespace {

using testhost::Amplitude;
using testhost::Sine;
using Values = std::array<double, kControlCount>;

double Normalize(const controlSpec& c, double plain) {
  if (c.steps > 0) return std::clamp((plain - c.min) / c.steps, 0.0, 1.0);
  const double u = std::clamp((plain - c.min) / (c.max - c.min), 0.0, 1.0);
  if (c.curve > 0 && u > 0 && u < 1) return std::log1p(u * c.curve) / std::log1p(c.curve);
  return u;
}

Values Program(int p, std::initializer_list<std::pair<int, double>> plainOverrides = {}) {
  std::array<double, kControlCount> plain;
  for (int c = 0; c < kControlCount; ++c) plain[c] = factoryValues[p * kControlCount + c];
  for (auto [id, v] : plainOverrides) plain[id] = v;
  Values v;
  for (int c = 0; c < kControlCount; ++c) v[c] = Normalize(controlSpecs[c], plain[c]);
  return v;
}

struct Stereo {
  std::vector<float> left, right;
};

// A fresh engine at `rate` under `v` and `extras`, over the input.
Stereo Render(const Values& v, extraControls extras, const std::vector<float>& left,
              const std::vector<float>& right, double rate = 44100) {
  bassState s(rate);
  configure(s, v, extras);
  Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
  render(s, left.data(), right.data(), out.left.data(), out.right.data(), left.size());
  return out;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

double Rms(const std::vector<double>& x, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// A small speaker: a 4th-order Butterworth high-pass at 150 Hz.
std::vector<double> SmallSpeaker(const std::vector<float>& x, double rate) {
  std::vector<double> y(x.begin(), x.end());
  const double k = std::tan(std::numbers::pi * 150 / rate);
  for (double damping : {std::sin(std::numbers::pi / 8), std::sin(3 * std::numbers::pi / 8)}) {
    const double norm = 1 / (1 + 2 * k * damping + k * k);
    const double b0 = norm, b1 = -2 * norm, b2 = norm;
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - 2 * k * damping + k * k) * norm;
    double d0 = 0, d1 = 0;
    for (double& v : y) {
      const double out = b0 * v + d0;
      d0 = b1 * v - a1 * out + d1;
      d1 = b2 * v - a2 * out;
      v = out;
    }
  }
  return y;
}

// A bass line of eight notes between 41 and 73 Hz (E1 to D2), 0.4 s each
// with 5 ms ramps, at `amplitude`.
std::vector<float> BassLine(double amplitude, double rate) {
  const double notes[] = {41.2, 55.0, 49.0, 65.4, 73.4, 61.7, 46.2, 41.2};
  const std::size_t length = static_cast<std::size_t>(0.4 * rate);
  const std::size_t ramp = static_cast<std::size_t>(0.005 * rate);
  std::vector<float> x;
  for (double f : notes) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t edge = std::min(i, length - 1 - i);
      const double g = edge < ramp ? 0.5 - 0.5 * std::cos(std::numbers::pi * edge / ramp) : 1;
      x.push_back(
          static_cast<float>(amplitude * g * std::sin(2 * std::numbers::pi * f * i / rate)));
    }
  }
  return x;
}

const char* const kProgramNames[] = {"Default", "Crossover Only", "Try this", "Mid only"};

TEST(Harmonics, AtZeroPercentNoGeneratorTakesPart) {
  // Generators full of NaN would poison every sample they touched.
  const auto left = Sine(55, 0.3, 44100, 20000);
  auto right = Sine(3000, 0.2, 44100, 20000);
  for (std::size_t i = 0; i < right.size(); ++i) right[i] += left[i];
  for (int p = 0; p < kProgramCount; ++p) {
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(testing::Message() << kProgramNames[p] << ", mode " << mode);
      const Values v = Program(p, {{kMode, mode}});
      bassState clean(44100), poisoned(44100);
      configure(clean, v);
      configure(poisoned, v, {0, false});
      for (channel& ch : poisoned.channels) {
        ch.harmonic.power = ch.harmonic.level = std::numeric_limits<double>::quiet_NaN();
        ch.harmonic.y1 = std::numeric_limits<double>::quiet_NaN();
      }
      Stereo a{std::vector<float>(left.size()), std::vector<float>(left.size())};
      Stereo b = a;
      render(clean, left.data(), right.data(), a.left.data(), a.right.data(), left.size());
      render(poisoned, left.data(), right.data(), b.left.data(), b.right.data(), left.size());
      EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * 4), 0);
      EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * 4), 0);
    }
  }
}

// The harmonics against the note, at -36 and -12 dBFS: the level follower
// keeps them within 6 dB of each other, so quiet notes get them too.
TEST(Harmonics, FollowTheNotesLevel) {
  constexpr double kRate = 44100, kNote = 55;
  for (int p : {0, 1}) {
    double rel[2][3];
    for (int l = 0; l < 2; ++l) {
      const double dbfs = l == 0 ? -36 : -12;
      const auto in = Sine(kNote, std::pow(10, dbfs / 20), kRate, 88200);
      const Stereo out = Render(Program(p), {100, false}, in, in, kRate);
      const Stereo off = Render(Program(p), {0, false}, in, in, kRate);
      const double fundamental = Amplitude(out.left, kNote, kRate, 44100);
      std::printf("%-15s %4.0f dBFS:", kProgramNames[p], dbfs);
      for (int k = 2; k <= 4; ++k) {
        rel[l][k - 2] = Db(Amplitude(out.left, k * kNote, kRate, 44100) / fundamental);
        const double without = Db(Amplitude(off.left, k * kNote, kRate, 44100) /
                                  Amplitude(off.left, kNote, kRate, 44100));
        std::printf("  H%d %6.1f dB (0 %%: %6.1f)", k, rel[l][k - 2], without);
        EXPECT_GT(rel[l][k - 2], -20) << "harmonic " << k;
      }
      std::printf("\n");
    }
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(rel[0][k] - rel[1][k]), 6) << k + 2;
  }
}

TEST(Harmonics, MakeABassLineLouderOnASmallSpeaker) {
  constexpr double kRate = 44100;
  const auto line = BassLine(0.25, kRate);
  const std::size_t from = static_cast<std::size_t>(0.1 * kRate);
  for (int p = 0; p < kProgramCount; ++p) {
    const Stereo off = Render(Program(p), {0, false}, line, line, kRate);
    const Stereo on = Render(Program(p), {100, false}, line, line, kRate);
    const double speaker =
        Db(Rms(SmallSpeaker(on.left, kRate), from) / Rms(SmallSpeaker(off.left, kRate), from));
    const std::vector<double> fullOn(on.left.begin(), on.left.end());
    const std::vector<double> fullOff(off.left.begin(), off.left.end());
    const double full = Db(Rms(fullOn, from) / Rms(fullOff, from));
    std::printf("%-15s small speaker %+6.1f dB, full band %+5.1f dB\n", kProgramNames[p], speaker,
                full);
    EXPECT_GE(speaker, 6) << kProgramNames[p];
    EXPECT_LE(full, 3) << kProgramNames[p];
  }
}

// Every product k f of a tone that lands past half the rate folds back; the
// generator must keep each 80 dB below the tone. Measured on what Harmonics
// adds (the difference from 0 %, with the Default program's sub-octave) and
// on the whole output without the sub-octave, whose square wave folds on its
// own, with the split at 20 kHz. Compression Mix 0 % keeps the compressor's
// gain riding out. 8 kHz divides 48 and 96 kHz, so that its folds land on its
// own harmonics there: 7 and 13 kHz fold between them.
TEST(Harmonics, FoldNothingOverHalfTheRate) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    const std::size_t n = static_cast<std::size_t>(rate);
    const Values sub = Program(0, {{kSplitFrequency, 20000}, {kCompressionMix, 0}});
    const Values plain =
        Program(0, {{kSplitFrequency, 20000}, {kCompressionMix, 0}, {kDivider, 0}, {kShape, 0}});
    double worstAdded = -400, worstPlain = -400, atTone = 0, at = 0;
    for (double tone : {8000.0, 7000.0, 13000.0}) {
      const auto in = Sine(tone, 0.5, rate, 2 * n);
      const Stereo subOff = Render(sub, {0, false}, in, in, rate);
      const Stereo subOn = Render(sub, {100, false}, in, in, rate);
      const Stereo plainOn = Render(plain, {100, false}, in, in, rate);
      std::vector<float> added(subOn.left.size());
      for (std::size_t i = 0; i < added.size(); ++i)
        added[i] = static_cast<float>(static_cast<double>(subOn.left[i]) - subOff.left[i]);
      const double toneSub = Amplitude(subOn.left, tone, rate, n);
      const double tonePlain = Amplitude(plainOn.left, tone, rate, n);
      double toneWorst = -400;
      for (int k = 2; k <= 12; ++k) {
        if (k * tone <= rate / 2) continue;
        double g = std::fmod(k * tone, rate);
        if (g > rate / 2) g = rate - g;
        // Folds onto a harmonic that is there anyway, or onto DC.
        bool onHarmonic = g < 20;
        for (int j = 1; j * tone <= rate / 2; ++j) onHarmonic |= std::fabs(g - j * tone) < 1;
        if (onHarmonic) continue;
        const double a = Db(Amplitude(added, g, rate, n) / toneSub);
        const double b = Db(Amplitude(plainOn.left, g, rate, n) / tonePlain);
        if (std::max(a, b) > std::max(worstAdded, worstPlain)) {
          atTone = tone;
          at = g;
        }
        worstAdded = std::max(worstAdded, a);
        worstPlain = std::max(worstPlain, b);
        toneWorst = std::max({toneWorst, a, b});
      }
      if (toneWorst > -400)
        std::printf("%6.0f Hz, %5.0f Hz tone: worst fold %7.1f dB\n", rate, tone, toneWorst);
    }
    std::printf(
        "%6.0f Hz: worst fold %7.1f dB in what Harmonics adds, %7.1f dB in the output "
        "without the sub-octave (a %.0f Hz tone's, at %.0f Hz)\n",
        rate, worstAdded, worstPlain, atTone, at);
    EXPECT_GT(at, 0) << rate;
    EXPECT_LE(worstAdded, -80) << rate;
    EXPECT_LE(worstPlain, -80) << rate;
  }
}

// Listen takes the high band out and leaves the bass path at unit gain:
// what it removes is what Balance +100 % leaves, at half its gain.
TEST(Listen, OutputsTheBassPathAlone) {
  const auto left = Sine(55, 0.3, 44100, 20000);
  auto right = Sine(1500, 0.2, 44100, 20000);
  for (std::size_t i = 0; i < right.size(); ++i) right[i] += 0.5f * left[i];
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(modeNames[mode]);
    for (double harmonics : {0.0, 60.0}) {
      const Stereo normal = Render(Program(0, {{kMode, mode}}), {harmonics, false}, left, right);
      const Stereo listen = Render(Program(0, {{kMode, mode}}), {harmonics, true}, left, right);
      const Stereo high =
          Render(Program(0, {{kMode, mode}, {kBalance, 100}}), {harmonics, false}, left, right);
      double worst = 0;
      for (std::size_t i = 0; i < left.size(); ++i) {
        worst = std::max(worst, std::fabs(static_cast<double>(normal.left[i]) - listen.left[i] -
                                          0.5 * high.left[i]));
        worst = std::max(worst, std::fabs(static_cast<double>(normal.right[i]) - listen.right[i] -
                                          0.5 * high.right[i]));
      }
      EXPECT_LT(worst, 1e-5);
      // The 1.5 kHz tone is gone; the bass is there.
      EXPECT_LT(Amplitude(listen.right, 1500, 44100, 10000), 1e-3);
      EXPECT_GT(Amplitude(listen.left, 55, 44100, 10000), 0.1);
    }
  }
}

// The constant path's builds and its per-sample form (enhance) give the same
// harmonics: the two-lane generator does what the one-lane one does.
TEST(Harmonics, EveryPathGivesTheSameHarmonics) {
  const auto left = Sine(55, 0.3, 48000, 9600);
  const auto right = Sine(82, 0.2, 48000, 9600);
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(modeNames[mode]);
    const Values v = Program(0, {{kMode, mode}});
    bassState fast(48000), baseline(48000), single(48000);
    for (bassState* s : {&fast, &baseline, &single}) configure(*s, v, {100, false});
    baseline.steady = baselineSteadyRenderer();
    Stereo a{std::vector<float>(left.size()), std::vector<float>(left.size())};
    Stereo b = a, c = a;
    render(fast, left.data(), right.data(), a.left.data(), a.right.data(), left.size());
    render(baseline, left.data(), right.data(), b.left.data(), b.right.data(), left.size());
    const bool mid = mode % 2 != 0, light = mode >= 2;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const double l = left[i], r = right[i];
      if (mid) {
        const double e = enhance(single, single.channels[0], light, true, l + r);
        const double sd = side(single, single.channels[1], light, l - r);
        c.left[i] = static_cast<float>((sd + e) * 0.5);
        c.right[i] = static_cast<float>((e - sd) * 0.5);
      } else {
        c.left[i] = static_cast<float>(enhance(single, single.channels[0], light, false, l));
        c.right[i] = static_cast<float>(enhance(single, single.channels[1], light, false, r));
      }
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
      ASSERT_NEAR(a.left[i], c.left[i], 1e-5) << i;
      ASSERT_NEAR(a.right[i], c.right[i], 1e-5) << i;
      ASSERT_NEAR(b.left[i], c.left[i], 1e-5) << i;
      ASSERT_NEAR(b.right[i], c.right[i], 1e-5) << i;
    }
  }
}

}  // namespace
}  // namespace quarrion::bass
