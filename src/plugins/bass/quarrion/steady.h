// The engine's constant path: the per-sample steps of enhance (dsp.h) and
// the staged renderer that runs them over runs of samples while no control
// moves.
//
// Everything here has internal linkage on purpose. The file is compiled once
// for the baseline instruction set (through dsp.cpp) and once more for AVX2
// with fused multiply-adds (steady_fma.cpp); each copy must stay in its own
// object, so that the linker can never hand one copy's code to the other's
// callers. The wider copy runs four cuts to a register and fuses
// multiplications with the additions that follow them; it rounds
// differently, in the last bits only.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "internal/linkwitzriley/cut_pair.h"
#include "internal/linkwitzriley/cut_quad.h"
#include "plugins/bass/quarrion/dsp.h"
#include "plugins/bass/quarrion/power.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarrion::bass {

// The constant path built for AVX2 with fused multiply-adds
// (steady_fma.cpp); only for processors that have both.
void renderSteadyFma(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, std::size_t n);

namespace {

// Tiny offsets that keep the filters' inputs away from exact zero, so that
// silence settles to small normal numbers instead of decaying into denormals.
constexpr double kBaseOffset = 1e-34;
// The single-precision value nearest 1e-24, as a double.
constexpr double kLowOffset = static_cast<double>(1e-24f);

// enhance in four steps. The renderer runs each step over a run of samples
// before the next one (each filter and each recurrence still sees its
// samples in order, so the results are the same as sample by sample): the
// steps of many samples can then overlap in the processor instead of waiting
// on the long chain of one sample.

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

// One step of a DC blocker.
[[gnu::always_inline]] inline double blockDc(const settings& s, dcBlocker& dc, double x) {
  dc.out = x - dc.in + s.dcPole * dc.out;
  dc.in = x;
  return dc.out;
}

// How much of the square wave sounds for a low band at `level`: all of it
// from kNoteFull up, none below kNoteFloor, in proportion between them.
[[gnu::always_inline]] inline double squareShare(double level) {
  const double share = (level - kNoteFloor) * (1 / (kNoteFull - kNoteFloor));
  return std::min(std::max(share, 0.0), 1.0);
}

// The octave divider and the shaper: the second low cut's input.
[[gnu::always_inline]] inline double subOctave(const settings& s, channel& ch, double low) {
  // The square wave flips at every negative-going zero crossing of the low
  // band.
  if (static_cast<float>(low) * ch.polarity < 0) {
    ch.polarity = -ch.polarity;
    if (ch.polarity < 0) ch.phase = -ch.phase;
  }
  // Its constant part sounds only while the low band carries a note: after
  // the note, a held square would be a constant offset, and a noise floor
  // would fire it at full level.
  ch.noteLevel = std::max(std::fabs(low), ch.noteLevel * s.noteRelease);
  const double square = s.shape[0] * squareShare(ch.noteLevel);
  const double sub = static_cast<float>(ch.phase * (s.shape[1] * low + square));
  return s.divider[0] * sub + s.divider[1] * low;
}

// The divider and the shaper, then the second low cut.
[[gnu::always_inline]] inline double divide(const settings& s, channel& ch, double low) {
  return ch.low[0].Process(subOctave(s, ch, low));
}

// The harmonics of the first low cut's output added to the second low cut's
// output: before the envelope, so that the compressor holds the level of the
// whole, and after the second cut, whose slope would take the harmonics of
// the notes near the split away.
[[gnu::always_inline]] inline double withHarmonics(const settings& s, channel& ch, double b,
                                                   double low) {
  return b + ch.harmonic.Process(low, s.harmonics);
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

#if defined(__SSE2__)

// Two values as one register: `a` in lane 0, `b` in lane 1.
[[gnu::always_inline]] inline __m128d lanes(double a, double b) { return _mm_set_pd(b, a); }
[[gnu::always_inline]] inline double lane0(__m128d v) { return _mm_cvtsd_f64(v); }
[[gnu::always_inline]] inline double lane1(__m128d v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

// The compressor's gain law: envelope^exponent at or above the threshold,
// else makeup. The power is taken only now and then: each channel keeps an
// anchor, an envelope a whose power it took, and for an envelope p within
// 1/32 of it gives a^e·(p/a)^e, the second factor from a short series in
// d = p/a − 1. An envelope further away gets the power and becomes the
// anchor. The envelope moves slowly, so most samples take the series; the
// result is within 1e-14 of the power's.
class gainLaw {
 public:
  static constexpr double kReach = 1.0 / 32;

  explicit gainLaw(const settings& s)
      : threshold(s.threshold), makeup(s.makeup), exponent(s.exponent) {
    // The binomial series of (1 + d)^e: c[j] = e(e-1)...(e-j)/(j+1)!. The
    // first term left out is below 2e-15 of the result for |d| <= 1/32.
    // Built for every sample while the exponent glides, so no divisions.
    constexpr double kInverse[kTerms] = {1.0,     1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5,
                                         1.0 / 6, 1.0 / 7, 1.0 / 8, 1.0 / 9};
    double c = 1;
    for (int j = 0; j < kTerms; ++j) {
      c = c * (exponent - j) * kInverse[j];
      terms[j] = c;
    }
  }

  // An anchor made for another exponent is dropped.
  void adopt(channel& ch) const {
    if (ch.anchorExponent != exponent) {
      ch.anchorExponent = exponent;
      ch.anchorScale = 0;
    }
  }

  // One envelope of one channel.
  double step(channel& ch, double p) const {
    if (!(p >= threshold)) return makeup;
    const double d = p * ch.anchorScale - 1;
    if (std::fabs(d) <= kReach) return ch.anchorGain * (1 + d * series(d));
    alignas(16) double g[2];
    _mm_store_pd(g, power(_mm_set1_pd(p), exponent));
    ch.anchorScale = 1 / p;
    ch.anchorGain = g[0];
    return g[0];
  }

  // The sum in step() for two values at once, with the same operations.
  __m128d series(__m128d d) const {
    const auto t = [this](int j) { return _mm_set1_pd(terms[j]); };
    const auto madd = [](__m128d a, __m128d b, __m128d c) {
      return _mm_add_pd(a, _mm_mul_pd(b, c));
    };
    const __m128d d2 = _mm_mul_pd(d, d), d4 = _mm_mul_pd(d2, d2), d8 = _mm_mul_pd(d4, d4);
    const __m128d low = madd(madd(t(0), t(1), d), madd(t(2), t(3), d), d2);
    const __m128d high = madd(madd(t(4), t(5), d), madd(t(6), t(7), d), d2);
    return madd(madd(low, high, d4), t(8), d8);
  }

  const double threshold, makeup, exponent;

 private:
  static constexpr int kTerms = 9;

  // In pairs, then pairs of pairs (Estrin's scheme) rather than term by
  // term: the same terms in a quarter of the dependent steps, which lets
  // the gains of many samples overlap.
  double series(double d) const {
    const double* t = terms;
    const double d2 = d * d, d4 = d2 * d2, d8 = d4 * d4;
    const double low = (t[0] + t[1] * d) + (t[2] + t[3] * d) * d2;
    const double high = (t[4] + t[5] * d) + (t[6] + t[7] * d) * d2;
    return (low + high * d4) + t[8] * d8;
  }

  double terms[kTerms];
};

// The gains of one channel's envelopes peak[0, k), into gain[] (which may be
// peak itself), two at a time while both take the series from the same
// anchor.
inline void gains(const settings& s, channel& ch, const double* peak, double* gain, std::size_t k) {
  const gainLaw law(s);
  law.adopt(ch);
  const __m128d threshold = _mm_set1_pd(law.threshold);
  const __m128d makeup = _mm_set1_pd(law.makeup);
  const __m128d reach = _mm_set1_pd(gainLaw::kReach);
  const __m128d one = _mm_set1_pd(1);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  std::size_t i = 0;
  for (; i + 1 < k; i += 2) {
    const __m128d p = _mm_loadu_pd(peak + i);
    const __m128d d = _mm_sub_pd(_mm_mul_pd(p, _mm_set1_pd(ch.anchorScale)), one);
    const __m128d above = _mm_cmpge_pd(p, threshold);
    const __m128d near = _mm_cmple_pd(_mm_and_pd(d, magnitude), reach);
    if (_mm_movemask_pd(_mm_andnot_pd(near, above)) != 0) [[unlikely]] {
      gain[i] = law.step(ch, peak[i]);
      gain[i + 1] = law.step(ch, peak[i + 1]);
      continue;
    }
    const __m128d g =
        _mm_mul_pd(_mm_set1_pd(ch.anchorGain), _mm_add_pd(one, _mm_mul_pd(d, law.series(d))));
    _mm_storeu_pd(gain + i, _mm_or_pd(_mm_and_pd(above, g), _mm_andnot_pd(above, makeup)));
  }
  if (i < k) gain[i] = law.step(ch, peak[i]);
}

// The same for two channels' envelopes interleaved, frame by frame; each
// lane keeps to its own channel's anchor.
inline void gains(const settings& s, channel& c0, channel& c1, const double* peak, double* gain,
                  std::size_t frames) {
  const gainLaw law(s);
  law.adopt(c0);
  law.adopt(c1);
  const __m128d threshold = _mm_set1_pd(law.threshold);
  const __m128d makeup = _mm_set1_pd(law.makeup);
  const __m128d reach = _mm_set1_pd(gainLaw::kReach);
  const __m128d one = _mm_set1_pd(1);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  __m128d scale = _mm_set_pd(c1.anchorScale, c0.anchorScale);
  __m128d anchor = _mm_set_pd(c1.anchorGain, c0.anchorGain);
  for (std::size_t i = 0; i < frames; ++i) {
    const __m128d p = _mm_loadu_pd(peak + 2 * i);
    const __m128d d = _mm_sub_pd(_mm_mul_pd(p, scale), one);
    const __m128d above = _mm_cmpge_pd(p, threshold);
    const __m128d near = _mm_cmple_pd(_mm_and_pd(d, magnitude), reach);
    __m128d g = _mm_mul_pd(anchor, _mm_add_pd(one, _mm_mul_pd(d, law.series(d))));
    const __m128d away = _mm_andnot_pd(near, above);
    if (_mm_movemask_pd(away) != 0) [[unlikely]] {
      // Lanes below the threshold take the power of the threshold instead
      // of a base the power may not handle; their result is not used.
      const __m128d base = _mm_or_pd(_mm_and_pd(away, p), _mm_andnot_pd(away, threshold));
      const __m128d exact = power(base, law.exponent);
      g = _mm_or_pd(_mm_and_pd(away, exact), _mm_andnot_pd(away, g));
      scale = _mm_or_pd(_mm_and_pd(away, _mm_div_pd(one, base)), _mm_andnot_pd(away, scale));
      anchor = _mm_or_pd(_mm_and_pd(away, exact), _mm_andnot_pd(away, anchor));
    }
    _mm_storeu_pd(gain + 2 * i, _mm_or_pd(_mm_and_pd(above, g), _mm_andnot_pd(above, makeup)));
  }
  c0.anchorScale = lane0(scale);
  c1.anchorScale = lane1(scale);
  c0.anchorGain = lane0(anchor);
  c1.anchorGain = lane1(anchor);
}

#else

inline void gains(const settings& s, channel&, const double* peak, double* gain, std::size_t k) {
  for (std::size_t i = 0; i < k; ++i)
    gain[i] = peak[i] >= s.threshold ? std::pow(peak[i], s.exponent) : s.makeup;
}

#endif

// The compressed and uncompressed bass mixed, its DC blocked, and the
// balance.
[[gnu::always_inline]] inline double combine(const settings& s, channel& ch, double b, double gain,
                                             double high) {
  const double bass = (b * s.mix[1] + gain * s.mix[0] * b) * s.balance[0];
  return blockDc(s, ch.dc, bass) + high * s.balance[1];
}

// Samples per run of the staged renderer; the scratch lives on the stack.
constexpr std::size_t kRun = 64;

// Whether the side of a run is exactly zero throughout (equal channels, as
// from a mono source on a stereo track) while the side's cuts are at rest:
// the side's result is then exactly zero, and its four cuts need not run.
inline bool sideIsSilent(const channel& side, bool light, const float* l, const float* r,
                         std::size_t k) {
  // The light structure leaves the second high cut out.
  for (const linkwitzriley::Cut* cut : {&side.low[0], &side.low[1], &side.high[1]})
    if (!cut->AtRest()) return false;
  if (!light && !side.high[0].AtRest()) return false;
  // The side as the renderer computes it, widened, so that equal infinities
  // (whose difference is not a number) count as a signal. Its bits are ORed
  // so that the loop vectorizes; a -0 difference then counts as a signal too,
  // which only costs the skip.
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < k; ++i)
    bits |= std::bit_cast<std::uint64_t>(static_cast<double>(l[i]) - static_cast<double>(r[i]));
  return bits == 0;
}

// One run of k <= kRun samples, one channel after the other, on the cuts'
// own memories. In the mid modes the side's cuts are left alone while
// `sideSilent`.
template <bool mid, bool light, bool harm>
void renderRun(const settings& s, channel& c0, channel& c1, const float* l, const float* r,
               float* ol, float* orr, std::size_t k, bool sideSilent) {
  // Channel 0 (left or mid) and channel 1 (right, or the side's cuts). The
  // gain arrays hold the envelope until the gains replace it.
  double low0[kRun], high0[kRun], b0[kRun], gain0[kRun];
  double low1[kRun], high1[kRun], b1[kRun], gain1[kRun];
  // Every input of the run is read before any output is written.
  for (std::size_t i = 0; i < k; ++i) {
    const double li = l[i], ri = r[i];
    if constexpr (mid) {
      const split e = splitBands(s, c0, light, true, li + ri);
      low0[i] = e.low;
      high0[i] = e.high;
      if (!sideSilent) {
        const double sd = li - ri;
        low1[i] = c1.low[1].Process(sd);
        high1[i] = c1.high[1].Process(light ? sd - low1[i] : sd * s.sign);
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
    if constexpr (harm) b0[i] = withHarmonics(s, c0, b0[i], low0[i]);
    gain0[i] = follow(s, c0, b0[i]);
    if constexpr (mid) {
      // The side's second cuts; its result goes where channel 1's b would.
      if (sideSilent) {
        b1[i] = 0;
      } else {
        const double high = light ? high1[i] : c1.high[0].Process(high1[i]);
        const double low = c1.low[0].Process(low1[i]);
        b1[i] = low * s.balance[0] + high * s.balance[1];
      }
    } else {
      b1[i] = divide(s, c1, low1[i]);
      if constexpr (harm) b1[i] = withHarmonics(s, c1, b1[i], low1[i]);
      gain1[i] = follow(s, c1, b1[i]);
    }
  }
  gains(s, c0, gain0, gain0, k);
  if constexpr (!mid) gains(s, c1, gain1, gain1, k);
  for (std::size_t i = 0; i < k; ++i) {
    const double e = combine(s, c0, b0[i], gain0[i], high0[i]);
    if constexpr (mid) {
      const double sd = b1[i];
      ol[i] = static_cast<float>((sd + e) * 0.5);
      orr[i] = static_cast<float>((e - sd) * 0.5);
    } else {
      ol[i] = static_cast<float>(e);
      orr[i] = static_cast<float>(combine(s, c1, b1[i], gain1[i], high1[i]));
    }
  }
}

#if defined(__SSE2__)

// The divider's state of two channels as the lanes of registers: channel
// c0 in lane 0, c1 in lane 1 (in the mid modes, where the side has no
// divider, lane 1 runs on a stand-in and is dropped).
struct dividerLanes {
  __m128d polarity, phase, level;

  dividerLanes(const channel& c0, const channel& c1)
      : polarity(lanes(c0.polarity, c1.polarity)),
        phase(lanes(c0.phase, c1.phase)),
        level(lanes(c0.noteLevel, c1.noteLevel)) {}
  // The mid modes: lane 1 starts as a fresh channel's would.
  explicit dividerLanes(const channel& c0)
      : polarity(lanes(c0.polarity, 1)), phase(lanes(c0.phase, 1)), level(lanes(c0.noteLevel, 0)) {}

  void store0(channel& ch) const {
    ch.polarity = static_cast<float>(lane0(polarity));
    ch.phase = static_cast<float>(lane0(phase));
    ch.noteLevel = lane0(level);
  }
  void store1(channel& ch) const {
    ch.polarity = static_cast<float>(lane1(polarity));
    ch.phase = static_cast<float>(lane1(phase));
    ch.noteLevel = lane1(level);
  }
};

// subOctave on both lanes.
[[gnu::always_inline]] inline __m128d subOctaves(const settings& s, dividerLanes& d, __m128d low) {
  __m128d& polarity = d.polarity;
  __m128d& phase = d.phase;
  __m128d& level = d.level;
  const __m128d negative = _mm_set1_pd(-0.0);
  const __m128d zero = _mm_setzero_pd();
  // The polarity is always +-1, so subOctave's test (the single-precision
  // low band times the polarity below zero) comes to this: a positive band
  // makes the polarity +1, a negative one -1, and zero (or not a number)
  // leaves it. The square wave turns where a negative band meets a positive
  // polarity. Written so, each sample's polarity and phase are a select and
  // an exclusive or away from the last ones, not a multiplication and a
  // comparison; the recurrence then no longer paces the loop.
  const __m128d single = _mm_cvtps_pd(_mm_cvtpd_ps(low));
  const __m128d up = _mm_cmpgt_pd(single, zero);
  const __m128d down = _mm_cmplt_pd(single, zero);
  const __m128d turn = _mm_andnot_pd(_mm_cmplt_pd(polarity, zero), down);
  phase = _mm_xor_pd(phase, _mm_and_pd(turn, negative));
  const __m128d decided = _mm_or_pd(up, down);
  const __m128d sign = _mm_or_pd(_mm_set1_pd(1), _mm_and_pd(single, negative));
  polarity = _mm_or_pd(_mm_and_pd(decided, sign), _mm_andnot_pd(decided, polarity));
  // max(|low|, level * release), in squareShare's order of operations.
  level = _mm_max_pd(_mm_mul_pd(level, _mm_set1_pd(s.noteRelease)), _mm_andnot_pd(negative, low));
  const __m128d share = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_sub_pd(level, _mm_set1_pd(kNoteFloor)),
                                                         _mm_set1_pd(1 / (kNoteFull - kNoteFloor))),
                                              zero),
                                   _mm_set1_pd(1));
  const __m128d shaped = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(s.shape[1]), low),
                                    _mm_mul_pd(_mm_set1_pd(s.shape[0]), share));
  const __m128d sub = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_mul_pd(phase, shaped)));
  return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(s.divider[0]), sub),
                    _mm_mul_pd(_mm_set1_pd(s.divider[1]), low));
}

// follow on both lanes.
[[gnu::always_inline]] inline __m128d follows(const settings& s, __m128d& peak, __m128d b) {
  const __m128d m = _mm_andnot_pd(_mm_set1_pd(-0.0), b);
  const __m128d rise = _mm_add_pd(peak, _mm_mul_pd(_mm_sub_pd(m, peak), _mm_set1_pd(s.attack)));
  const __m128d fall = _mm_add_pd(m, _mm_mul_pd(_mm_sub_pd(peak, m), _mm_set1_pd(s.release)));
  const __m128d up = _mm_cmpgt_pd(m, peak);
  peak = _mm_or_pd(_mm_and_pd(up, rise), _mm_andnot_pd(up, fall));
  return peak;
}

// The generators of a run's two lanes. In the mid modes lane 1 is the side,
// which gets no harmonics: its generator runs along (a lane costs nothing)
// at weight 0.
template <bool mid>
[[gnu::always_inline]] inline harmonicPair harmonicGenerators(const settings& s, channel& c0,
                                                              channel& c1) {
  return harmonicPair(c0.harmonic, c1.harmonic, s.harmonics, mid ? 0 : s.harmonics);
}

// The generators' memoryless step over a run: z and a hold each frame's
// band-limited input and level, v takes the result.
[[gnu::always_inline]] inline void shapeHarmonics(const harmonicPair& generators, const __m128d* z,
                                                  const __m128d* a, __m128d* v, std::size_t k) {
  for (std::size_t i = 0; i < k; ++i) v[i] = generators.Shape(z[i], a[i]);
}

// The last steps of a run whose cuts ran two or four to a register: the
// compressor's gains from the envelopes, then the mix and the balance. b and
// high hold the two channels' bass paths and high bands (in the mid modes
// lane 1 holds the side's two branches); gain the envelopes, interleaved by
// frame in the stereo modes, of the mid alone in the mid modes.
template <bool mid>
void finishRun(const settings& s, channel& c0, channel& c1, const __m128d* b, const __m128d* high,
               double* gain, float* ol, float* orr, std::size_t k) {
  if constexpr (mid) {
    gains(s, c0, gain, gain, k);
  } else {
    gains(s, c0, c1, gain, gain, k);
  }
  if constexpr (mid) {
    for (std::size_t i = 0; i < k; ++i) {
      const double e = combine(s, c0, lane0(b[i]), gain[i], lane0(high[i]));
      // The side's two branches, balanced.
      const double sd = lane1(b[i]) * s.balance[0] + lane1(high[i]) * s.balance[1];
      ol[i] = static_cast<float>((sd + e) * 0.5);
      orr[i] = static_cast<float>((e - sd) * 0.5);
    }
  } else {
    const __m128d mix0 = _mm_set1_pd(s.mix[0]), mix1 = _mm_set1_pd(s.mix[1]);
    const __m128d bass = _mm_set1_pd(s.balance[0]), treble = _mm_set1_pd(s.balance[1]);
    const __m128d pole = _mm_set1_pd(s.dcPole);
    // combine on both lanes, in its order of operations.
    __m128d dcIn = lanes(c0.dc.in, c1.dc.in), dcOut = lanes(c0.dc.out, c1.dc.out);
    for (std::size_t i = 0; i < k; ++i) {
      const __m128d g = _mm_load_pd(gain + 2 * i);
      const __m128d low = _mm_mul_pd(
          _mm_add_pd(_mm_mul_pd(b[i], mix1), _mm_mul_pd(_mm_mul_pd(g, mix0), b[i])), bass);
      dcOut = _mm_add_pd(_mm_sub_pd(low, dcIn), _mm_mul_pd(pole, dcOut));
      dcIn = low;
      const __m128d e = _mm_add_pd(dcOut, _mm_mul_pd(high[i], treble));
      const __m128 f = _mm_cvtpd_ps(e);
      ol[i] = _mm_cvtss_f32(f);
      orr[i] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    }
    c0.dc = {lane0(dcIn), lane0(dcOut)};
    c1.dc = {lane1(dcIn), lane1(dcOut)};
  }
}

// The same run with the two channels' cuts in the two lanes of one
// register: left and right in the stereo modes, mid and side in the mid
// modes. Every lane does what renderRun does for its channel, so the results
// are the same bit for bit.
//
// P and O are the cuts' shape (second-order sections, and whether a
// first-order one follows) when known at compile time, else -1.
//
// Returns false, having changed nothing, when a cut ran away in the run: the
// caller then renders the run with renderRun, whose cuts restart exactly
// where they ran away.
template <bool mid, bool light, bool harm, int P, int O>
bool renderPairedRun(const settings& s, channel& c0, channel& c1, const float* l, const float* r,
                     float* ol, float* orr, std::size_t k) {
  // The guard offsets of enhance; the side gets none, and adding -0 leaves
  // every value as it is.
  const __m128d baseOffset = mid ? lanes(kBaseOffset, -0.0) : _mm_set1_pd(kBaseOffset);
  const __m128d lowOffset = mid ? lanes(kLowOffset, -0.0) : _mm_set1_pd(kLowOffset);
  const __m128d sign = _mm_set1_pd(s.sign);
  // Lane 0: the first low cut's output, the high band, the second low cut's
  // output. Lane 1 likewise, or in the mid modes the side's intermediate
  // values. The envelopes and gains of the two lanes interleaved.
  __m128d low[kRun], high[kRun], b[kRun];
  alignas(16) double gain[2 * kRun];
  // The generators' band-limited inputs, levels and shaped harmonics.
  __m128d harmZ[harm ? kRun : 1], harmA[harm ? kRun : 1], harmV[harm ? kRun : 1];
  harmonicPair generators = harmonicGenerators<mid>(s, c0, c1);

  using CutPair = linkwitzriley::CutPair<P, O>;
  CutPair low1(c0.low[1], c1.low[1]), high1(c0.high[1], c1.high[1]);
  // The second high cuts, which the light modes leave out.
  CutPair high0(c0.high[0], c1.high[0]);
  CutPair low0(c0.low[0], c1.low[0]);
  for (std::size_t i = 0; i < k; ++i) {
    const double li = l[i], ri = r[i];
    const __m128d x = mid ? lanes(li + ri, li - ri) : lanes(li, ri);
    const __m128d base = _mm_add_pd(x, baseOffset);
    low[i] = low1.Process(_mm_add_pd(base, lowOffset));
    if constexpr (harm) harmZ[i] = generators.Front(low[i], harmA[i]);
    if constexpr (light && mid) {
      // The complement of the first low cut, of the mid's base and of the
      // side (whose base is the side itself).
      high[i] = high1.Process(_mm_sub_pd(base, low[i]));
    } else if constexpr (light) {
      high[i] = high1.Process(_mm_sub_pd(x, low[i]));
    } else {
      high[i] = _mm_mul_pd(sign, base);
    }
  }
  if constexpr (!light) {
    for (std::size_t i = 0; i < k; ++i)
      high[i] = high0.Process(_mm_add_pd(high1.Process(high[i]), baseOffset));
  }

  if constexpr (harm) shapeHarmonics(generators, harmZ, harmA, harmV, k);

  // What a run that fails must leave as it was, of the mid's divider and
  // envelope.
  const float polarity0 = c0.polarity, phase0 = c0.phase;
  const double peak0 = c0.peak, level0 = c0.noteLevel;
  if constexpr (mid) {
    for (std::size_t i = 0; i < k; ++i) {
      const __m128d in = lanes(subOctave(s, c0, lane0(low[i])), lane1(low[i]));
      __m128d out = low0.Process(in);
      if constexpr (harm) out = _mm_add_pd(out, generators.Back(harmV[i]));
      b[i] = out;
      gain[i] = follow(s, c0, lane0(out));
    }
  } else {
    dividerLanes divider(c0, c1);
    __m128d peak = lanes(c0.peak, c1.peak);
    for (std::size_t i = 0; i < k; ++i) {
      b[i] = low0.Process(subOctaves(s, divider, low[i]));
      if constexpr (harm) b[i] = _mm_add_pd(b[i], generators.Back(harmV[i]));
      _mm_store_pd(gain + 2 * i, follows(s, peak, b[i]));
    }
    if (!(low1.Ran() && high1.Ran() && (light || high0.Ran()) && low0.Ran())) return false;
    divider.store0(c0);
    divider.store1(c1);
    c0.peak = lane0(peak);
    c1.peak = lane1(peak);
  }
  if constexpr (mid) {
    if (!(low1.Ran() && high1.Ran() && (light || high0.Ran()) && low0.Ran())) {
      c0.polarity = polarity0;
      c0.phase = phase0;
      c0.peak = peak0;
      c0.noteLevel = level0;
      return false;
    }
  }
  low1.Store();
  high1.Store();
  if constexpr (!light) high0.Store();
  low0.Store();
  if constexpr (harm) generators.Store();

  finishRun<mid>(s, c0, c1, b, high, gain, ol, orr, k);
  return true;
}

#if defined(QUARRION_AVX2_REGION)

[[gnu::always_inline]] inline __m256d twice(__m128d v) { return _mm256_set_m128d(v, v); }

// shapeHarmonics two frames to a register: the step has no memory, so
// frames may share one.
[[gnu::always_inline]] inline void shapeHarmonicsQuad(const harmonicPair& generators,
                                                      const __m128d* z, const __m128d* a,
                                                      __m128d* v, std::size_t k) {
  // Each lane pair's coefficients twice: the lanes are the two frames'.
  const __m256d c0 = twice(generators.Coefficient(0)), c1 = twice(generators.Coefficient(1)),
                c2 = twice(generators.Coefficient(2)), c3 = twice(generators.Coefficient(3)),
                c4 = twice(generators.Coefficient(4));
  const __m256d one = _mm256_set1_pd(1), minusOne = _mm256_set1_pd(-1);
  std::size_t i = 0;
  for (; i + 1 < k; i += 2) {
    const __m256d zz = _mm256_loadu_pd(reinterpret_cast<const double*>(z + i));
    const __m256d aa = _mm256_loadu_pd(reinterpret_cast<const double*>(a + i));
    const __m256d r = _mm256_cvtps_pd(_mm_rsqrt_ps(_mm256_cvtpd_ps(aa)));
    const __m256d e = _mm256_mul_pd(aa, r);
    const __m256d u = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(zz, r), minusOne), one);
    __m256d p = _mm256_add_pd(_mm256_mul_pd(c4, u), c3);
    p = _mm256_add_pd(_mm256_mul_pd(p, u), c2);
    p = _mm256_add_pd(_mm256_mul_pd(p, u), c1);
    p = _mm256_add_pd(_mm256_mul_pd(p, u), c0);
    _mm256_storeu_pd(reinterpret_cast<double*>(v + i), _mm256_mul_pd(e, p));
  }
  if (i < k) v[i] = generators.Shape(z[i], a[i]);
}

// The same run with four cuts to a register, in two stages: the first runs
// the cuts that take the input, the second the cuts that take the first
// stage's results. A frame then takes two cut steps where the paired run
// takes four. The lanes:
//
//   Stereo, Mid only:  first [low1 0, low1 1, high1 0, high1 1]
//                      second [low0 0, low0 1, high0 0, high0 1]
//   Light:             first [low1 0, low1 1, -, -]
//                      second [low0 0, low0 1, high1 0, high1 1]
//   Light Mid Only:    first [low1 mid, low1 side, -, -]
//                      second [low0 mid, low0 side, high1 mid, high1 side]
//
// (low1 is channel.low[1], and so on; 0 and 1 the channels.) Each lane
// computes what renderRun computes for its cut. In the mid modes the divider
// and the envelope run on the mid's lane; the side's lane passes its value
// on. Returns false, having changed nothing, when a cut ran away, as
// renderPairedRun does.
template <bool mid, bool light, bool harm, int P, int O>
bool renderQuadRun(const settings& s, channel& c0, channel& c1, const float* l, const float* r,
                   float* ol, float* orr, std::size_t k) {
  using CutQuad = linkwitzriley::CutQuad<P, O>;
  const __m128d baseOffset = mid ? lanes(kBaseOffset, -0.0) : _mm_set1_pd(kBaseOffset);
  const __m128d lowOffset = mid ? lanes(kLowOffset, -0.0) : _mm_set1_pd(kLowOffset);
  const __m128d sign = _mm_set1_pd(s.sign);
  __m256d first[kRun];
  // The light modes' input to their high band: the input itself in Light,
  // the base (the mid's with its offset, the side as it is) in Light Mid
  // Only.
  __m128d input[kRun];
  __m128d b[kRun], high[kRun];
  alignas(16) double gain[2 * kRun];
  // The generators' band-limited inputs, levels and shaped harmonics.
  __m128d harmZ[harm ? kRun : 1], harmA[harm ? kRun : 1], harmV[harm ? kRun : 1];
  harmonicPair generators = harmonicGenerators<mid>(s, c0, c1);

  linkwitzriley::Cut& first2 = light ? c0.low[1] : c0.high[1];
  linkwitzriley::Cut& first3 = light ? c1.low[1] : c1.high[1];
  CutQuad one(c0.low[1], c1.low[1], first2, first3, light ? 0b0011 : 0b1111);
  CutQuad two(c0.low[0], c1.low[0], light ? c0.high[1] : c0.high[0],
              light ? c1.high[1] : c1.high[0], 0b1111);

  for (std::size_t i = 0; i < k; ++i) {
    const double li = l[i], ri = r[i];
    const __m128d x = mid ? lanes(li + ri, li - ri) : lanes(li, ri);
    const __m128d base = _mm_add_pd(x, baseOffset);
    __m128d upper;
    if constexpr (light) {
      upper = _mm_setzero_pd();
      input[i] = mid ? base : x;
    } else {
      upper = _mm_mul_pd(sign, base);
    }
    first[i] = one.Process(_mm256_set_m128d(upper, _mm_add_pd(base, lowOffset)));
    if constexpr (harm) harmZ[i] = generators.Front(_mm256_castpd256_pd128(first[i]), harmA[i]);
  }
  if constexpr (harm) shapeHarmonicsQuad(generators, harmZ, harmA, harmV, k);

  // The second stage's inputs over the whole run, then its cuts: one loop
  // for the divider, the cuts and the envelope would chain each sample's
  // steps into one dependency longer than the processor overlaps across
  // samples.
  dividerLanes divider = mid ? dividerLanes(c0) : dividerLanes(c0, c1);
  for (std::size_t i = 0; i < k; ++i) {
    const __m128d low = _mm256_castpd256_pd128(first[i]);
    const __m128d upper = _mm256_extractf128_pd(first[i], 1);
    __m128d in = subOctaves(s, divider, low);
    if constexpr (mid) in = _mm_move_sd(low, in);  // the side passes undivided
    __m128d other;
    if constexpr (light) {
      other = _mm_sub_pd(input[i], low);
    } else {
      other = _mm_add_pd(upper, baseOffset);
    }
    first[i] = _mm256_set_m128d(other, in);
  }
  // The envelope follows one sample behind the cuts, so that each sample's
  // envelope step waits on a result that is already there.
  __m128d peak = lanes(c0.peak, mid ? 0 : c1.peak);
  const auto envelope = [&](std::size_t i) {
    const __m128d e = follows(s, peak, b[i]);
    if constexpr (mid) {
      gain[i] = lane0(e);
    } else {
      _mm_store_pd(gain + 2 * i, e);
    }
  };
  for (std::size_t i = 0; i < k; ++i) {
    const __m256d out = two.Process(first[i]);
    b[i] = _mm256_castpd256_pd128(out);
    if constexpr (harm) b[i] = _mm_add_pd(b[i], generators.Back(harmV[i]));
    high[i] = _mm256_extractf128_pd(out, 1);
    if (i > 0) envelope(i - 1);
  }
  if (k > 0) envelope(k - 1);
  if (!(one.Ran() && two.Ran())) return false;
  one.Store();
  two.Store();
  if constexpr (harm) generators.Store();
  divider.store0(c0);
  c0.peak = lane0(peak);
  if constexpr (!mid) {
    divider.store1(c1);
    c1.peak = lane1(peak);
  }
  finishRun<mid>(s, c0, c1, b, high, gain, ol, orr, k);
  return true;
}

#endif

// A run with the cuts several to a register: four where the build has AVX,
// else two.
template <bool mid, bool light, bool harm, int P, int O>
[[gnu::always_inline]] inline bool renderRegisterRun(const settings& s, channel& c0, channel& c1,
                                                     const float* l, const float* r, float* ol,
                                                     float* orr, std::size_t k) {
#if defined(QUARRION_AVX2_REGION)
  return renderQuadRun<mid, light, harm, P, O>(s, c0, c1, l, r, ol, orr, k);
#else
  return renderPairedRun<mid, light, harm, P, O>(s, c0, c1, l, r, ol, orr, k);
#endif
}

inline bool pairable(const bassState& state) {
  const channel &c0 = state.channels[0], &c1 = state.channels[1];
  for (int j = 0; j < 2; ++j)
    if (!linkwitzriley::CutPair<>::Pairable(c0.low[j], c1.low[j]) ||
        !linkwitzriley::CutPair<>::Pairable(c0.high[j], c1.high[j]))
      return false;
  return true;
}

#endif

template <bool mid, bool light, bool harm>
void renderMode(bassState& state, const float* inLeft, const float* inRight, float* outLeft,
                float* outRight, std::size_t n) {
  channel& c0 = state.channels[0];
  channel& c1 = state.channels[1];
#if defined(__SSE2__)
  const bool paired = pairable(state);
#endif
  for (std::size_t at = 0; at < n; at += kRun) {
    const std::size_t k = n - at < kRun ? n - at : kRun;
    const float* l = inLeft + at;
    const float* r = inRight + at;
    float* ol = outLeft + at;
    float* orr = outRight + at;
#if defined(__SSE2__)
    // The side's lane costs nothing extra, so it runs also while the side is
    // silent.
    if (paired) {
      // The low orders with their shapes built in.
      bool done;
      switch (c0.low[0].order()) {
        case 1:
          done = renderRegisterRun<mid, light, harm, 0, 1>(state, c0, c1, l, r, ol, orr, k);
          break;
        case 2:
          done = renderRegisterRun<mid, light, harm, 1, 0>(state, c0, c1, l, r, ol, orr, k);
          break;
        case 3:
          done = renderRegisterRun<mid, light, harm, 1, 1>(state, c0, c1, l, r, ol, orr, k);
          break;
        case 4:
          done = renderRegisterRun<mid, light, harm, 2, 0>(state, c0, c1, l, r, ol, orr, k);
          break;
        default:
          done = renderRegisterRun<mid, light, harm, -1, -1>(state, c0, c1, l, r, ol, orr, k);
      }
      if (done) continue;
    }
#endif
    // With the side silent, a mid mode has only one channel of work.
    bool sideSilent = false;
    if constexpr (mid) sideSilent = sideIsSilent(c1, light, l, r, k);
    renderRun<mid, light, harm>(state, c0, c1, l, r, ol, orr, k, sideSilent);
  }
}

// The constant path for the state's mode, with or without the harmonics.
template <bool harm>
inline void renderSteadyWith(bassState& state, const float* inLeft, const float* inRight,
                             float* outLeft, float* outRight, std::size_t n) {
  const bool mid = state.mode % 2 != 0;
  const bool light = state.mode >= 2;
  if (mid) {
    if (light) {
      renderMode<true, true, harm>(state, inLeft, inRight, outLeft, outRight, n);
    } else {
      renderMode<true, false, harm>(state, inLeft, inRight, outLeft, outRight, n);
    }
  } else if (light) {
    renderMode<false, true, harm>(state, inLeft, inRight, outLeft, outRight, n);
  } else {
    renderMode<false, false, harm>(state, inLeft, inRight, outLeft, outRight, n);
  }
}

// The constant path over n frames. Harmonics at 0 % runs no generator at all.
inline void renderSteady(bassState& state, const float* inLeft, const float* inRight,
                         float* outLeft, float* outRight, std::size_t n) {
  if (state.harmonics != 0) {
    renderSteadyWith<true>(state, inLeft, inRight, outLeft, outRight, n);
  } else {
    renderSteadyWith<false>(state, inLeft, inRight, outLeft, outRight, n);
  }
}

}  // namespace
}  // namespace quarrion::bass
