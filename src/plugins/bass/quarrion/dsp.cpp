#include "plugins/bass/quarrion/dsp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "plugins/bass/quarrion/glide.h"
#include "plugins/bass/quarrion/power.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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
  // Later moves glide there (and bring the cuts along) while rendering.
  if (!first) retarget(state, s);
  static_cast<settings&>(state) = s;
}

// enhance in four steps. The renderer runs each step over a run of samples
// before the next one (each filter and each recurrence still sees its
// samples in order, so the results are the same as sample by sample): the
// steps of many samples can then overlap in the processor instead of waiting
// on the long chain of one sample.
namespace {

struct split {
  double low;   // the first low cut's output
  double high;  // the high band
};

[[gnu::always_inline]] inline split splitBands(const settings& s, channel& ch, bool light, bool odd,
                                               double input) {
  const double base = input + kBaseOffset;
  const double low = ch.low[1].Process(base + kLowOffset);
  if (light) {
    // The complement of the first low cut, through one high cut.
    return {low, ch.high[1].Process((odd ? base : input) - low)};
  }
  // The full Linkwitz-Riley high band, inverted for odd orders so that it
  // sums flat with the low band.
  return {low, ch.high[0].Process(ch.high[1].Process(s.sign * base) + kBaseOffset)};
}

// The octave divider and the shaper, then the second low cut.
[[gnu::always_inline]] inline double divide(const settings& s, channel& ch, double low) {
  // The square wave flips at every negative-going zero crossing of the low
  // band.
  if (static_cast<float>(low) * ch.polarity < 0) {
    ch.polarity = -ch.polarity;
    if (ch.polarity < 0) ch.phase = -ch.phase;
  }
  const double sub = static_cast<float>(ch.phase * (s.shape[1] * low + s.shape[0]));
  return ch.low[0].Process(s.divider[0] * sub + s.divider[1] * low);
}

// Follows |b| and returns the new envelope.
[[gnu::always_inline]] inline double follow(const settings& s, channel& ch, double b) {
  const double m = std::fabs(b);
  // Both candidates computed and one picked: which applies is data dependent,
  // and a mispredicted branch costs more than the arithmetic.
  const double rise = ch.peak + (m - ch.peak) * s.attack;
  const double fall = m + (ch.peak - m) * s.release;
  ch.peak = m > ch.peak ? rise : fall;
  return ch.peak;
}

// The compressor's gains for the envelopes peak[0, k), into gain[] (which may
// be peak itself): peak^exponent at or above the threshold, else makeup.
void gains(const settings& s, const double* peak, double* gain, std::size_t k) {
#if defined(__SSE2__)
  const __m128d threshold = _mm_set1_pd(s.threshold);
  const __m128d makeup = _mm_set1_pd(s.makeup);
  for (std::size_t i = 0; i < k; i += 2) {
    const bool pair = i + 1 < k;
    const __m128d p = pair ? _mm_loadu_pd(peak + i) : _mm_set1_pd(peak[i]);
    const __m128d above = _mm_cmpge_pd(p, threshold);
    __m128d g = makeup;
    if (_mm_movemask_pd(above) != 0) {
      // Lanes below the threshold take the power of the threshold instead
      // of a base the power may not handle, and are then replaced.
      const __m128d base = _mm_or_pd(_mm_and_pd(above, p), _mm_andnot_pd(above, threshold));
      g = _mm_or_pd(_mm_and_pd(above, power(base, s.exponent)), _mm_andnot_pd(above, makeup));
    }
    if (pair) {
      _mm_storeu_pd(gain + i, g);
    } else {
      _mm_store_sd(gain + i, g);
    }
  }
#else
  for (std::size_t i = 0; i < k; ++i)
    gain[i] = peak[i] >= s.threshold ? std::pow(peak[i], s.exponent) : s.makeup;
#endif
}

// The compressed and uncompressed bass mixed, and the balance.
[[gnu::always_inline]] inline double combine(const settings& s, double b, double gain,
                                             double high) {
  return (b * s.mix[1] + gain * s.mix[0] * b) * s.balance[0] + high * s.balance[1];
}

}  // namespace

double enhance(const settings& s, channel& ch, bool light, bool odd, double input) {
  const split bands = splitBands(s, ch, light, odd, input);
  const double b = divide(s, ch, bands.low);
  double gain = follow(s, ch, b);
  gains(s, &gain, &gain, 1);
  return combine(s, b, gain, bands.high);
}

double side(const settings& s, channel& ch, double input) {
  const double high = ch.high[0].Process(ch.high[1].Process(input * s.sign));
  const double low = ch.low[0].Process(ch.low[1].Process(input));
  return low * s.balance[0] + high * s.balance[1];
}

namespace {

// Samples per run of the staged renderer; the scratch lives on the stack.
constexpr std::size_t kRun = 64;

// Whether the side of a run is exactly zero throughout (equal channels, as
// from a mono source on a stereo track) while the side's cuts are at rest:
// the side's result is then exactly zero, and its four cuts need not run.
bool sideIsSilent(const channel& side, const float* l, const float* r, std::size_t k) {
  for (const auto* branch : {&side.low, &side.high})
    for (const auto& cut : *branch)
      if (!cut.AtRest()) return false;
  // The side as the renderer computes it, widened, so that equal infinities
  // (whose difference is not a number) count as a signal. Its bits are ORed
  // so that the loop vectorizes; a -0 difference then counts as a signal too,
  // which only costs the skip.
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < k; ++i)
    bits |= std::bit_cast<std::uint64_t>(static_cast<double>(l[i]) - static_cast<double>(r[i]));
  return bits == 0;
}

template <bool mid, bool light>
void renderMode(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                float* outRight, std::size_t n) {
  const settings& s = state;
  channel& c0 = state.channels[0];
  channel& c1 = state.channels[1];
  // Channel 0 (left or mid) and channel 1 (right, or the side's cuts). The
  // gain arrays hold the envelope until the gains replace it.
  double low0[kRun], high0[kRun], b0[kRun], gain0[kRun];
  double low1[kRun], high1[kRun], b1[kRun], gain1[kRun];
  for (std::size_t at = 0; at < n; at += kRun) {
    const std::size_t k = n - at < kRun ? n - at : kRun;
    const float* l = inLeft + at;
    const float* r = inRight + at;
    bool sideSilent = false;
    if constexpr (mid) sideSilent = sideIsSilent(c1, l, r, k);
    // Every input of the run is read before any output is written.
    for (std::size_t i = 0; i < k; ++i) {
      const double li = l[i], ri = r[i];
      if constexpr (mid) {
        const split e = splitBands(s, c0, light, true, li + ri);
        low0[i] = e.low;
        high0[i] = e.high;
        if (!sideSilent) {
          const double sd = li - ri;
          high1[i] = c1.high[1].Process(sd * s.sign);
          low1[i] = c1.low[1].Process(sd);
        }
      } else {
        const split e0 = splitBands(s, c0, light, false, li);
        const split e1 = splitBands(s, c1, light, false, ri);
        low0[i] = e0.low;
        high0[i] = e0.high;
        low1[i] = e1.low;
        high1[i] = e1.high;
      }
    }
    for (std::size_t i = 0; i < k; ++i) {
      b0[i] = divide(s, c0, low0[i]);
      gain0[i] = follow(s, c0, b0[i]);
      if constexpr (mid) {
        // The side's second cuts; its result goes where channel 1's b would.
        if (sideSilent) {
          b1[i] = 0;
        } else {
          const double high = c1.high[0].Process(high1[i]);
          const double low = c1.low[0].Process(low1[i]);
          b1[i] = low * s.balance[0] + high * s.balance[1];
        }
      } else {
        b1[i] = divide(s, c1, low1[i]);
        gain1[i] = follow(s, c1, b1[i]);
      }
    }
    gains(s, gain0, gain0, k);
    if constexpr (!mid) gains(s, gain1, gain1, k);
    float* ol = outLeft + at;
    float* orr = outRight + at;
    for (std::size_t i = 0; i < k; ++i) {
      const double e = combine(s, b0[i], gain0[i], high0[i]);
      if constexpr (mid) {
        const double sd = b1[i];
        ol[i] = static_cast<float>((sd + e) * 0.5);
        orr[i] = static_cast<float>((e - sd) * 0.5);
      } else {
        ol[i] = static_cast<float>(e);
        orr[i] = static_cast<float>(combine(s, b1[i], gain1[i], high1[i]));
      }
    }
  }
}

}  // namespace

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
