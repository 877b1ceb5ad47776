#include "plugins/bass/quarrion/dsp.h"

#include <cmath>
#include <numbers>

namespace quarrion::bass {
namespace {

// Tiny offsets that keep the filters' inputs away from exact zero, so that
// silence settles to small normal numbers instead of decaying into denormals.
constexpr double kBaseOffset = 1e-34;
// The single-precision value nearest 1e-24, as a double.
constexpr double kLowOffset = static_cast<double>(1e-24f);

std::array<double, 2> proportions(float percent) {
  const float w = static_cast<float>(percent * 0.01);
  return {w, static_cast<float>(1 - w)};
}

}  // namespace

void configure(bassState& state, const std::array<double, kControlCount>& v) {
  if (state.order != 0 && v == state.normalized) return;
  std::array<float, kControlCount> plain;
  for (int i = 0; i < kControlCount; ++i) plain[i] = releaseValue(controlSpecs[i], v[i]);
  const int order = roundHalfEven(plain[kSplitOrder]);
  const double frequency = plain[kSplitFrequency];
  if (frequency != state.frequency || order != state.order) {
    for (channel& ch : state.channels) {
      for (int j = 0; j < 2; ++j) {
        ch.low[j].ConfigureInputGain(frequency, state.rate, order, false);
        ch.high[j].ConfigureInputGain(frequency, state.rate, order, true);
      }
    }
  }
  state.normalized = v;

  settings s;
  s.frequency = frequency;
  s.order = order;
  s.mode = roundHalfEven(plain[kMode]);
  s.divider = proportions(plain[kDivider]);
  s.shape = proportions(plain[kShape]);
  s.mix = proportions(plain[kCompressionMix]);
  const float h = static_cast<float>(plain[kBalance] * 0.01 + 1);
  s.balance = {static_cast<float>(2 - h), h};
  s.sign = 1 - 2 * (order % 2);
  s.threshold = std::pow(10.0, plain[kThreshold] / 20.0);
  s.exponent = 1 / static_cast<double>(plain[kRatio]) - 1;
  // Attack and release are half-rise and half-decay times.
  const double ln2 = std::numbers::ln2;
  s.attack = 1 - std::exp(-ln2 / (plain[kAttack] * 1e-6 * state.rate));
  s.release = std::exp(-ln2 / (plain[kRelease] * 1e-3 * state.rate));
  s.makeup = 1 / std::pow(s.threshold, -s.exponent);
  static_cast<settings&>(state) = s;
}

double enhance(const settings& s, channel& ch, bool light, bool odd, double input) {
  const double base = input + kBaseOffset;
  const double low = ch.low[1].Process(base + kLowOffset);
  double high;
  if (light) {
    // The complement of the first low cut, through one high cut.
    high = ch.high[1].Process((odd ? base : input) - low);
  } else {
    high = ch.high[0].Process(ch.high[1].Process(s.sign * base) + kBaseOffset);
  }

  // Octave divider: the square wave flips at every negative-going zero
  // crossing of the low band.
  if (static_cast<float>(low) * ch.polarity < 0) {
    ch.polarity = -ch.polarity;
    if (ch.polarity < 0) ch.phase = -ch.phase;
  }
  const double sub = static_cast<float>(ch.phase * (s.shape[1] * low + s.shape[0]));
  const double divided = s.divider[0] * sub + s.divider[1] * low;
  const double b = ch.low[0].Process(divided);

  const double m = std::fabs(b);
  if (m > ch.peak) {
    ch.peak = ch.peak + (m - ch.peak) * s.attack;
  } else {
    ch.peak = m + (ch.peak - m) * s.release;
  }
  const double gain = ch.peak >= s.threshold ? std::pow(ch.peak, s.exponent) : s.makeup;
  return (b * s.mix[1] + gain * s.mix[0] * b) * s.balance[0] + high * s.balance[1];
}

double side(const settings& s, channel& ch, double input) {
  const double high = ch.high[0].Process(ch.high[1].Process(input * s.sign));
  const double low = ch.low[0].Process(ch.low[1].Process(input));
  return low * s.balance[0] + high * s.balance[1];
}

namespace {

template <bool mid, bool light>
void renderMode(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                float* outRight, std::size_t n) {
  const settings& s = state;
  channel& c0 = state.channels[0];
  channel& c1 = state.channels[1];
  for (std::size_t i = 0; i < n; ++i) {
    const double l = inLeft[i];
    const double r = inRight[i];
    if constexpr (mid) {
      const double e = enhance(s, c0, light, true, l + r);
      const double sd = side(s, c1, l - r);
      outLeft[i] = static_cast<float>((sd + e) * 0.5);
      outRight[i] = static_cast<float>((e - sd) * 0.5);
    } else {
      outLeft[i] = static_cast<float>(enhance(s, c0, light, false, l));
      outRight[i] = static_cast<float>(enhance(s, c1, light, false, r));
    }
  }
}

}  // namespace

void render(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
            float* outRight, std::size_t n) {
  const bool mid = state.mode % 2 != 0;
  const bool light = state.mode >= 2;
  if (mid) {
    if (light) {
      renderMode<true, true>(state, inLeft, inRight, outLeft, outRight, n);
    } else {
      renderMode<true, false>(state, inLeft, inRight, outLeft, outRight, n);
    }
  } else if (light) {
    renderMode<false, true>(state, inLeft, inRight, outLeft, outRight, n);
  } else {
    renderMode<false, false>(state, inLeft, inRight, outLeft, outRight, n);
  }
}

}  // namespace quarrion::bass
