#include "plugins/bass/quarrion/glide.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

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
  kHarmonicsWeight,
  kListenWeight,
};

using values = std::array<double, motion::kValues>;

values valuesOf(const settings& s) {
  return {std::log(s.frequency),        s.divider[0], s.shape[0],  s.mix[0], s.highGain,
          20 * std::log10(s.threshold), s.exponent,   s.harmonics, s.listen};
}

int samples(double seconds, double rate) {
  return std::max(1, static_cast<int>(std::lround(seconds * rate)));
}

// Rises from 0 to 1 as x does, with zero slope at both ends.
double sCurve(double x) { return x * x * (3 - 2 * x); }

// Harmonics glides as slowly as the split frequency: coming from 0 %, its
// generator starts from rest, and its level follower takes some 15 ms to
// find the note; until then the harmonics come out rough, and a fast rise
// would let that be heard.
int lengthOf(const motion& m, int i) {
  return i == kLogFrequency || i == kHarmonicsWeight ? m.frequencyLength : m.length;
}

// Value i of the glide `at` samples in, and its slope per sample: a cubic
// from `from` with slope `slope` to `to` with slope 0.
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

// While a move runs, the cuts carry their gains section by section instead
// of folded into one input gain. Folded, the signal inside a cut of high
// order at a low frequency spans many orders of magnitude from its first
// section to its last, and redesigning it while it runs lets that show: an
// order-32 cut swept down to 30 Hz rang up to thousands. With each section
// at unity gain, every state is of the signal's own size.
//
// Between the two forms only the states' scale differs: a section's states
// in the folded form are those of the plain one times the gains of the
// sections that run after it.
enum class form { folded, plain };

void rescale(linkwitzriley::Cut& cut, double frequency, double rate, int order, bool highpass,
             form to) {
  linkwitzriley::Cut design;
  design.configure(frequency, rate, order, highpass, false, false);
  if (cut.order() == order && design.order() == order) {
    auto& sections = cut.sections();
    const int pairs = order / 2;
    // Sections run from pairs - 1 down to 0, then the first-order one.
    double after = 1;
    const auto scale = [&](int i) {
      const double f = to == form::plain ? 1 / after : after;
      sections[i].d0 *= f;
      sections[i].d1 *= f;
      after *= design.sections()[i].B0;
    };
    if (order % 2 != 0) scale(pairs);
    for (int i = 0; i < pairs; ++i) scale(i);
  }
  if (to == form::plain) {
    cut.configure(frequency, rate, order, highpass, false, false);
  } else {
    cut.ConfigureInputGain(frequency, rate, order, highpass);
  }
}

void convert(std::array<channel, 2>& channels, double frequency, double rate, int order, form to) {
  for (channel& ch : channels) {
    for (int j = 0; j < 2; ++j) {
      rescale(ch.low[j], frequency, rate, order, false, to);
      rescale(ch.high[j], frequency, rate, order, true, to);
    }
  }
}

// Designs moving cuts in the plain form; a new order starts them from rest.
void tune(std::array<channel, 2>& channels, double frequency, double rate, int order) {
  for (channel& ch : channels) {
    for (int j = 0; j < 2; ++j) {
      ch.low[j].configure(frequency, rate, order, false, false, true);
      ch.high[j].configure(frequency, rate, order, true, false, true);
    }
  }
}

using poleSines = std::array<double, linkwitzriley::Cut::kMaxSections>;

void polesOf(int order, poleSines& poles) {
  for (int i = 0; i < order / 2; ++i)
    poles[i] = std::sin((2 * i + 1) * std::numbers::pi / (2 * order));
}

// The per-sample redesign of moving cuts: the cuts' own design in the plain
// form, with the pole sines kept and the shared denominators of the low and
// high cuts computed once, written into all eight.
void retune(std::array<channel, 2>& channels, double frequency, double rate, int order,
            const poleSines& poles) {
  if (frequency >= 0.5 * rate) {
    tune(channels, frequency, rate, order);
    return;
  }
  using linkwitzriley::Cut;
  std::array<biquad::Coefficients, Cut::kMaxSections> low, high;
  const double k = std::tan(std::numbers::pi * frequency / rate);
  const double k2 = k * k;
  const int pairs = order / 2;
  for (int i = 0; i < pairs; ++i) {
    const double damping = 2 * k * poles[i];
    const double norm = 1 / (1 + damping + k2);
    const double a1 = 2 * (k2 - 1) * norm, a2 = (1 + k2 - damping) * norm;
    const double g = k2 * norm;
    low[i] = {g, 2 * g, g, a1, a2};
    high[i] = {norm, -2 * norm, norm, a1, a2};
  }
  if (order % 2 != 0) {
    const double norm = 1 / (1 + k);
    const double a1 = (k - 1) * norm;
    low[pairs] = {k * norm, k * norm, 0, a1, 0};
    high[pairs] = {norm, -norm, 0, a1, 0};
  }
  const int used = pairs + order % 2;
  for (channel& ch : channels) {
    for (int j = 0; j < 2; ++j) {
      for (auto [cut, design, highpass] :
           {std::tuple{&ch.low[j], &low, false}, std::tuple{&ch.high[j], &high, true}}) {
        // A cut that passed or muted above half the rate comes back from rest.
        if (cut->order() != order) {
          cut->configure(frequency, rate, order, highpass, false, true);
          continue;
        }
        for (int i = 0; i < used; ++i)
          static_cast<biquad::Coefficients&>(cut->sections()[i]) = (*design)[i];
      }
    }
  }
}

// One frame of one structure.
void frame(const settings& s, std::array<channel, 2>& ch, int mode, double l, double r,
           double out[2]) {
  const bool light = mode >= 2;
  if (mode % 2 != 0) {
    const double e = enhance(s, ch[0], light, true, l + r);
    const double sd = side(s, ch[1], light, l - r);
    out[0] = (sd + e) * 0.5;
    out[1] = (e - sd) * 0.5;
  } else {
    out[0] = enhance(s, ch[0], light, false, l);
    out[1] = enhance(s, ch[1], light, false, r);
  }
}

// Before the first redesign of a move; a move of gains alone leaves the cuts
// as they are.
void unfold(bassState& state) {
  motion& m = state.moving;
  if (m.plain) return;
  convert(state.channels, m.designFrequency, state.rate, m.order, form::plain);
  m.plain = true;
}

// The incoming channels start as copies of the running ones, so that the
// divider and the envelope carry on; a new order starts their cuts from rest.
void startFade(bassState& state) {
  motion& m = state.moving;
  unfold(state);
  m.nextMode = state.mode;
  m.nextOrder = state.order;
  m.incoming = state.channels;
  polesOf(m.nextOrder, m.nextPoles);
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
  m.poles = m.nextPoles;
  m.fadeLength = 0;
}

}  // namespace

void retarget(bassState& state, const settings& target) {
  motion& m = state.moving;
  const values to = valuesOf(target);
  if (!m.active) {
    // Time constants take effect at once: the envelope they steer has no
    // step in it.
    if (to == valuesOf(state) && target.mode == state.mode && target.order == state.order) return;
    m.from = valuesOf(state);
    m.slope = {};
    m.to = m.from;
    m.at = m.length = m.frequencyLength = 0;
    m.mode = state.mode;
    m.order = state.order;
    m.fadeLength = 0;
    m.active = true;
    m.plain = false;
    m.designFrequency = state.frequency;
    polesOf(m.order, m.poles);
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
      if (m.plain)
        convert(state.channels, target.frequency, state.rate, target.order, form::folded);
      m.active = false;
      return i;
    }
    if (glides(m, kLogFrequency)) {
      unfold(state);
      const double frequency = std::exp(valueAt(m, kLogFrequency));
      retune(state.channels, frequency, state.rate, m.order, m.poles);
      if (m.fadeLength != 0) retune(m.incoming, frequency, state.rate, m.nextOrder, m.nextPoles);
    }

    settings s = target;
    if (m.at < m.length) {
      // Values that stand still keep their targets exactly.
      const auto weights = [&](std::array<double, 2>& pair, int value) {
        if (!glides(m, value)) return;
        const double w = valueAt(m, value);
        pair = {w, 1 - w};
      };
      weights(s.divider, kDividerWeight);
      weights(s.shape, kShapeWeight);
      weights(s.mix, kMixWeight);
      if (glides(m, kHighGain) || glides(m, kListenWeight)) {
        const double high = valueAt(m, kHighGain);
        s.balance = listening({2 - high, high}, valueAt(m, kListenWeight));
      }
      if (glides(m, kThresholdDb) || glides(m, kExponent)) {
        s.threshold = std::pow(10.0, valueAt(m, kThresholdDb) / 20);
        s.exponent = valueAt(m, kExponent);
        s.makeup = 1 / std::pow(s.threshold, -s.exponent);
      }
    }
    if (glides(m, kHarmonicsWeight)) s.harmonics = valueAt(m, kHarmonicsWeight);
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
