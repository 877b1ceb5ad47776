// The harmonics generator: the 2nd, 3rd and 4th harmonics of the low band,
// for speakers too small to play its fundamentals, so that the ear hears the
// missing fundamental from its overtones.
//
// The low band is band-limited first (a 4th-order low-pass at
// kHarmonicsBand), then divided by its own level: a mean-square follower
// gives the amplitude a sine of that power has. On that unit-amplitude
// signal the Chebyshev polynomials T2, T3 and T4 turn a sine into its 2nd,
// 3rd and 4th harmonic exactly, and the sum is scaled back by the level. So
// the harmonics keep their level relative to the note whether it is played
// softly or loudly, and being a polynomial of degree four of a band-limited
// signal they reach at most four times its band: nothing folds over half the
// sample rate, whatever the split frequency. A 2nd-order high-pass at
// kHarmonicsFloor takes away what the polynomials leave near DC.
//
// The steps are written once for one lane and once for two (the stereo
// channels, or mid and side, in one register) with the same operations in
// the same order, so that the two give the same results.
#pragma once

#include <array>
#include <cmath>

#include "dsp/filter/biquad/section.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarrion::bass {

// Where the generator's input ends: notes up to this frequency get their
// harmonics, and a component at 14 times it is already 90 dB down.
inline constexpr double kHarmonicsBand = 400;
// The high-pass on the generator's output.
inline constexpr double kHarmonicsFloor = 40;
// The time constant of each of the two one-pole smoothers of the level.
inline constexpr double kHarmonicsFollowSeconds = 0.0064;
// The harmonics' amplitudes relative to the note's at Harmonics 100 %:
// 2nd, 3rd and 4th (-6, -10.5 and -14 dB).
inline constexpr std::array<double, 3> kHarmonicWeights = {0.5, 0.3, 0.2};

struct harmonicGenerator {
  // Designs the filters and the follower for `rate`; the memories are left as
  // they are.
  void Design(double rate);
  // Clears the memories.
  void Reset();

  // Coefficients.
  std::array<biquad::Coefficients, 2> band{};  // the low-pass, in two sections
  biquad::Coefficients floor{};                // the output's high-pass
  double follow = 0;                           // per-sample smoothing fraction
  std::array<double, 5> poly{};                // the sum of the T_k in powers of u

  // Memories: of the low-pass sections, the two smoothers, the high-pass.
  std::array<std::array<double, 2>, 2> bandState{};
  double power = 0, level = 0;
  std::array<double, 2> floorState{};

  // One sample of the low band in, its harmonics out.
  [[gnu::always_inline]] double Process(double x) {
    for (int j = 0; j < 2; ++j) {
      const biquad::Coefficients& c = band[j];
      std::array<double, 2>& d = bandState[j];
      const double y = c.B0 * x + d[0];
      d[0] = c.B1 * x - c.A1 * y + d[1];
      d[1] = c.B2 * x - c.A2 * y;
      x = y;
    }
    power = power + (x * x - power) * follow;
    level = level + (power - level) * follow;
    // The amplitude of a sine of this mean square; the tiny floor keeps the
    // division defined at exact silence.
    const double e = std::sqrt(level * 2 + kTiny);
    // Between onsets the level matches the note and u stays within a few
    // per cent of +-1; at an onset the level lags, and the clamp keeps T4
    // from growing with the fourth power of the overshoot.
    const double u = std::fmin(std::fmax(x / e, -1.0), 1.0);
    const double p = (((poly[4] * u + poly[3]) * u + poly[2]) * u + poly[1]) * u + poly[0];
    const double v = e * p;
    const double h = floor.B0 * v + floorState[0];
    floorState[0] = floor.B1 * v - floor.A1 * h + floorState[1];
    floorState[1] = floor.B2 * v - floor.A2 * h;
    return h;
  }

  static constexpr double kTiny = 1e-60;
};

#if defined(__SSE2__)

// Two generators in the two lanes of one register: their memories are loaded
// at construction and written back by Store(). Their designs must be equal
// (they are: both come from the state's rate).
class harmonicPair {
 public:
  harmonicPair(harmonicGenerator& a, harmonicGenerator& b) : a_(a), b_(b) {
    for (int j = 0; j < 2; ++j) {
      d0_[j] = _mm_set_pd(b.bandState[j][0], a.bandState[j][0]);
      d1_[j] = _mm_set_pd(b.bandState[j][1], a.bandState[j][1]);
    }
    power_ = _mm_set_pd(b.power, a.power);
    level_ = _mm_set_pd(b.level, a.level);
    f0_ = _mm_set_pd(b.floorState[0], a.floorState[0]);
    f1_ = _mm_set_pd(b.floorState[1], a.floorState[1]);
  }

  [[gnu::always_inline]] __m128d Process(__m128d x) {
    const harmonicGenerator& g = a_;
    const auto k = [](double c) { return _mm_set1_pd(c); };
    for (int j = 0; j < 2; ++j) {
      const biquad::Coefficients& c = g.band[j];
      const __m128d y = _mm_add_pd(_mm_mul_pd(k(c.B0), x), d0_[j]);
      d0_[j] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k(c.B1), x), _mm_mul_pd(k(c.A1), y)), d1_[j]);
      d1_[j] = _mm_sub_pd(_mm_mul_pd(k(c.B2), x), _mm_mul_pd(k(c.A2), y));
      x = y;
    }
    const __m128d follow = k(g.follow);
    power_ = _mm_add_pd(power_, _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(x, x), power_), follow));
    level_ = _mm_add_pd(level_, _mm_mul_pd(_mm_sub_pd(power_, level_), follow));
    const __m128d e =
        _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(level_, k(2)), k(harmonicGenerator::kTiny)));
    const __m128d u = _mm_min_pd(_mm_max_pd(_mm_div_pd(x, e), k(-1)), k(1));
    const auto& c = g.poly;
    __m128d p = _mm_add_pd(_mm_mul_pd(k(c[4]), u), k(c[3]));
    p = _mm_add_pd(_mm_mul_pd(p, u), k(c[2]));
    p = _mm_add_pd(_mm_mul_pd(p, u), k(c[1]));
    p = _mm_add_pd(_mm_mul_pd(p, u), k(c[0]));
    const __m128d v = _mm_mul_pd(e, p);
    const biquad::Coefficients& f = g.floor;
    const __m128d h = _mm_add_pd(_mm_mul_pd(k(f.B0), v), f0_);
    f0_ = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k(f.B1), v), _mm_mul_pd(k(f.A1), h)), f1_);
    f1_ = _mm_sub_pd(_mm_mul_pd(k(f.B2), v), _mm_mul_pd(k(f.A2), h));
    return h;
  }

  void Store() {
    const auto put = [](__m128d v, double& a, double& b) {
      alignas(16) double t[2];
      _mm_store_pd(t, v);
      a = t[0];
      b = t[1];
    };
    for (int j = 0; j < 2; ++j) {
      put(d0_[j], a_.bandState[j][0], b_.bandState[j][0]);
      put(d1_[j], a_.bandState[j][1], b_.bandState[j][1]);
    }
    put(power_, a_.power, b_.power);
    put(level_, a_.level, b_.level);
    put(f0_, a_.floorState[0], b_.floorState[0]);
    put(f1_, a_.floorState[1], b_.floorState[1]);
  }

 private:
  harmonicGenerator &a_, &b_;
  __m128d d0_[2], d1_[2];
  __m128d power_, level_, f0_, f1_;
};

#endif

}  // namespace quarrion::bass
