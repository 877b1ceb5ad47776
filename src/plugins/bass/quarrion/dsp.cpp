#include "plugins/bass/quarrion/dsp.h"

#include <cmath>
#include <numbers>

#include "plugins/bass/quarrion/glide.h"
#include "plugins/bass/quarrion/steady.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarrion::bass {
namespace {

std::array<double, 2> proportions(float percent) {
  const float w = static_cast<float>(percent * 0.01);
  return {w, static_cast<float>(1 - w)};
}

}  // namespace

void configure(bassState& state, const std::array<double, kControlCount>& v,
               const extraControls& extras) {
  if (state.order != 0 && v == state.normalized && extras == state.extras) return;
  std::array<float, kControlCount> plain;
  for (int i = 0; i < kControlCount; ++i) plain[i] = releaseValue(controlSpecs[i], v[i]);
  const int order = roundHalfEven(plain[kSplitOrder]);
  const double frequency = plain[kSplitFrequency];
  const bool first = state.order == 0;
  if (first) {
    for (channel& ch : state.channels) {
      for (int j = 0; j < 2; ++j) {
        ch.low[j].ConfigureInputGain(frequency, state.rate, order, false);
        ch.high[j].ConfigureInputGain(frequency, state.rate, order, true);
      }
    }
  }
  state.normalized = v;
  state.extras = extras;

  settings s;
  s.frequency = frequency;
  s.order = order;
  s.mode = roundHalfEven(plain[kMode]);
  s.divider = proportions(plain[kDivider]);
  s.shape = proportions(plain[kShape]);
  s.mix = proportions(plain[kCompressionMix]);
  const float h = static_cast<float>(plain[kBalance] * 0.01 + 1);
  s.balance = {static_cast<float>(2 - h), h};
  s.highGain = h;
  s.harmonics = static_cast<float>(extras.harmonics * 0.01);
  s.listen = extras.listen ? 1 : 0;
  if (extras.listen) s.balance = listening(s.balance, s.listen);
  s.sign = 1 - 2 * (order % 2);
  s.threshold = std::pow(10.0, plain[kThreshold] / 20.0);
  s.exponent = 1 / static_cast<double>(plain[kRatio]) - 1;
  // Attack and release are half-rise and half-decay times.
  const double ln2 = std::numbers::ln2;
  s.attack = 1 - std::exp(-ln2 / (plain[kAttack] * 1e-6 * state.rate));
  s.release = std::exp(-ln2 / (plain[kRelease] * 1e-3 * state.rate));
  s.makeup = 1 / std::pow(s.threshold, -s.exponent);
  s.noteRelease = std::exp(-ln2 / (kNoteReleaseSeconds * state.rate));
  s.dcPole = std::exp(-2 * std::numbers::pi * kDcBlockHz / state.rate);
  // A generator that comes in from silence starts from rest, not from
  // whatever it last heard.
  if (s.harmonics != 0 && state.harmonics == 0 && !state.moving.active)
    for (channel& ch : state.channels) ch.harmonic.Reset();
  // Later moves glide there (and bring the cuts along) while rendering.
  if (!first) retarget(state, s);
  static_cast<settings&>(state) = s;
}

double enhance(const settings& s, channel& ch, bool light, bool odd, double input) {
  const split bands = splitBands(s, ch, light, odd, input);
  double b = divide(s, ch, bands.low);
  if (s.harmonics != 0) b = withHarmonics(s, ch, b, bands.low);
  double gain = follow(s, ch, b);
  gains(s, ch, &gain, &gain, 1);
  return combine(s, ch, b, gain, bands.high);
}

double compressorGain(const settings& s, channel& ch, double envelope) {
#if defined(__SSE2__)
  const gainLaw law(s);
  law.adopt(ch);
  return law.step(ch, envelope);
#else
  double gain;
  gains(s, ch, &envelope, &gain, 1);
  return gain;
#endif
}

double side(const settings& s, channel& ch, bool light, double input) {
  const double first = ch.low[1].Process(input);
  const double high = light ? ch.high[1].Process(input - first)
                            : ch.high[0].Process(ch.high[1].Process(input * s.sign));
  const double low = ch.low[0].Process(first);
  return low * s.balance[0] + high * s.balance[1];
}

namespace {

// Flushes denormal results and operands to zero while the engine runs, and
// restores the caller's mode afterwards. The side signal has no guard
// offsets: after a signal stops, its filter memories decay into denormal
// numbers, and there they can linger for seconds (or settle into a limit
// cycle) at several times the cost of normal arithmetic. Values that small
// cannot reach the 32-bit output.
class flushDenormals {
 public:
#if defined(__SSE2__)
  flushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
  ~flushDenormals() { _mm_setcsr(saved); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved;
#endif
};

}  // namespace

steadyRenderer baselineSteadyRenderer() { return renderSteady; }

steadyRenderer fastestSteadyRenderer() {
#if defined(QUARRION_FMA_RENDERER)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return renderSteadyFma;
#endif
  return renderSteady;
}

void render(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
            float* outRight, std::size_t n) {
  const flushDenormals ftz;
  if (state.moving.active) {
    const std::size_t done = renderMoving(state, inLeft, inRight, outLeft, outRight, n);
    if (done == n) return;
    inLeft += done;
    inRight += done;
    outLeft += done;
    outRight += done;
    n -= done;
  }
  state.steady(state, inLeft, inRight, outLeft, outRight, n);
}

}  // namespace quarrion::bass
