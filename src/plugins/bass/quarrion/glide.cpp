#include "plugins/bass/quarrion/glide.h"

#include <algorithm>
#include <cmath>

namespace quarrion::bass {
namespace {

// The glided values, in motion's order.
enum : int {
  kLogFrequency,
  kDividerWeight,
  kShapeWeight,
  kMixWeight,
  kHighGain,
  kThresholdDb,
  kExponent,
};

using values = std::array<double, motion::kValues>;

values valuesOf(const settings& s) {
  return {std::log(s.frequency), s.divider[0], s.shape[0],        s.mix[0],
          s.balance[1],          20 * std::log10(s.threshold), s.exponent};
}

int samples(double seconds, double rate) {
  return std::max(1, static_cast<int>(std::lround(seconds * rate)));
}

// Rises from 0 to 1 as x does, with zero slope at both ends.
double sCurve(double x) { return x * x * (3 - 2 * x); }

// Value i of the glide `at` samples in, and its slope per sample: a cubic
// from `from` with slope `slope` to `to` with slope 0.
int lengthOf(const motion& m, int i) { return i == kLogFrequency ? m.frequencyLength : m.length; }

double valueAt(const motion& m, int i) {
  const int length = lengthOf(m, i);
  if (m.at >= length) return m.to[i];
  const double x = static_cast<double>(m.at) / length;
  const double rise = x * x * (3 - 2 * x);
  const double lean = x * (1 - x) * (1 - x);
  return m.from[i] + (m.to[i] - m.from[i]) * rise + length * m.slope[i] * lean;
}

double slopeAt(const motion& m, int i) {
  const int length = lengthOf(m, i);
  if (m.at >= length) return 0;
  const double x = static_cast<double>(m.at) / length;
  return (m.to[i] - m.from[i]) * 6 * x * (1 - x) / length + m.slope[i] * (1 - x) * (3 * x - 1);
}

bool glides(const motion& m, int i) {
  return m.at < lengthOf(m, i) && (m.from[i] != m.to[i] || m.slope[i] != 0);
}

void tune(std::array<channel, 2>& channels, double frequency, double rate, int order) {
  for (channel& ch : channels) {
    for (int j = 0; j < 2; ++j) {
      ch.low[j].ConfigureInputGain(frequency, rate, order, false);
      ch.high[j].ConfigureInputGain(frequency, rate, order, true);
    }
  }
}

// One frame of one structure.
void frame(const settings& s, std::array<channel, 2>& ch, int mode, double l, double r,
           double out[2]) {
  const bool light = mode >= 2;
  if (mode % 2 != 0) {
    const double e = enhance(s, ch[0], light, true, l + r);
    const double sd = side(s, ch[1], l - r);
    out[0] = (sd + e) * 0.5;
    out[1] = (e - sd) * 0.5;
  } else {
    out[0] = enhance(s, ch[0], light, false, l);
    out[1] = enhance(s, ch[1], light, false, r);
  }
}

// The incoming channels start as copies of the running ones, so that the
// divider and the envelope carry on; a new order starts their cuts from rest.
void startFade(bassState& state) {
  motion& m = state.moving;
  m.nextMode = state.mode;
  m.nextOrder = state.order;
  m.incoming = state.channels;
  if (m.nextOrder != m.order)
    tune(m.incoming, std::exp(valueAt(m, kLogFrequency)), state.rate, m.nextOrder);
  m.fadeAt = 0;
  m.fadeLength = samples(kFadeSeconds, state.rate);
}

void endFade(bassState& state) {
  motion& m = state.moving;
  state.channels = m.incoming;
  m.mode = m.nextMode;
  m.order = m.nextOrder;
  m.fadeLength = 0;
}

}  // namespace

void retarget(bassState& state, const settings& target) {
  motion& m = state.moving;
  const values to = valuesOf(target);
  if (!m.active) {
    m.from = valuesOf(state);
    m.slope = {};
    m.to = m.from;
    m.at = m.length = m.frequencyLength = 0;
    m.mode = state.mode;
    m.order = state.order;
    m.fadeLength = 0;
    m.active = true;
  }
  if (to == m.to) return;
  // Onwards from where the glide is, at the slope it has.
  for (int i = 0; i < motion::kValues; ++i) {
    const double now = valueAt(m, i), slope = slopeAt(m, i);
    m.from[i] = now;
    m.slope[i] = slope;
  }
  m.to = to;
  m.at = 0;
  m.length = samples(kGlideSeconds, state.rate);
  m.frequencyLength = samples(kFrequencyGlideSeconds, state.rate);
  m.retuneIn = 0;
}

std::size_t renderMoving(bassState& state, const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, std::size_t n) {
  motion& m = state.moving;
  const settings& target = state;
  for (std::size_t i = 0; i < n; ++i) {
    if (m.fadeLength == 0 && (m.mode != target.mode || m.order != target.order)) startFade(state);
    if (m.at >= std::max(m.length, m.frequencyLength) && m.fadeLength == 0) {
      // Done: the cuts at exactly the target design, and the constant path
      // from here on.
      tune(state.channels, target.frequency, state.rate, target.order);
      m.active = false;
      return i;
    }
    if (glides(m, kLogFrequency) && --m.retuneIn < 0) {
      const double frequency = std::exp(valueAt(m, kLogFrequency));
      tune(state.channels, frequency, state.rate, m.order);
      if (m.fadeLength != 0) tune(m.incoming, frequency, state.rate, m.nextOrder);
      m.retuneIn = kRetuneSamples - 1;
    }

    settings s = target;
    if (m.at < m.length) {
      // Values that stand still keep their targets exactly.
      const auto weights = [&](std::array<double, 2>& pair, int i) {
        if (!glides(m, i)) return;
        const double w = valueAt(m, i);
        pair = {w, 1 - w};
      };
      weights(s.divider, kDividerWeight);
      weights(s.shape, kShapeWeight);
      weights(s.mix, kMixWeight);
      if (glides(m, kHighGain)) {
        const double high = valueAt(m, kHighGain);
        s.balance = {2 - high, high};
      }
      if (glides(m, kThresholdDb) || glides(m, kExponent)) {
        s.threshold = std::pow(10.0, valueAt(m, kThresholdDb) / 20);
        s.exponent = valueAt(m, kExponent);
        s.makeup = 1 / std::pow(s.threshold, -s.exponent);
      }
    }
    s.sign = 1 - 2 * (m.order % 2);

    const double l = inLeft[i], r = inRight[i];
    double out[2];
    frame(s, state.channels, m.mode, l, r, out);
    if (m.fadeLength != 0) {
      s.sign = 1 - 2 * (m.nextOrder % 2);
      double next[2];
      frame(s, m.incoming, m.nextMode, l, r, next);
      const double w = sCurve(static_cast<double>(m.fadeAt) / m.fadeLength);
      for (int c = 0; c < 2; ++c) out[c] += (next[c] - out[c]) * w;
      if (++m.fadeAt >= m.fadeLength) endFade(state);
    }
    outLeft[i] = static_cast<float>(out[0]);
    outRight[i] = static_cast<float>(out[1]);
    if (m.at < std::max(m.length, m.frequencyLength)) ++m.at;
  }
  return n;
}

}  // namespace quarrion::bass
