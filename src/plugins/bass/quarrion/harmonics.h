// The harmonics generator: the 2nd, 3rd and 4th harmonics of the low band,
// for speakers too small to play its fundamentals, so that the ear hears the
// missing fundamental from its overtones.
//
// The low band is band-limited first (a 3rd-order Butterworth low-pass at
// kHarmonicsBand), then divided by its own level: a mean-square follower
// gives the amplitude a sine of that power has. On that unit-amplitude
// signal the Chebyshev polynomials T2, T3 and T4 turn a sine into its 2nd,
// 3rd and 4th harmonic exactly, and the sum is scaled back by the level. So
// the harmonics keep their level relative to the note whether it is played
// softly or loudly, and being a polynomial of degree four of a band-limited
// signal they reach at most four times its band. What lies above the band
// is 76 dB down or more where four times it reaches half the rate (at 44.1
// kHz), and the 4th harmonic's weight takes 14 dB more: nothing folds back
// less than 80 dB below the note, whatever the split frequency. A one-pole
// high-pass at kHarmonicsFloor takes away what the polynomials leave near DC.
//
// The level's reciprocal square root is the processor's estimate (within
// 4e-4, a few thousandths of a dB in the harmonics): a division and a square
// root per sample would cost more than the rest of the generator.
//
// The steps are written once for one lane and once for two (the stereo
// channels, or mid and side, in one register) with the same operations in
// the same order; the two differ in rounding only, where the two-lane form
// folds the weight into the polynomial.
#pragma once

#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace quarrion::bass {

// Where the generator's input ends: notes up to about this frequency get
// their harmonics.
inline constexpr double kHarmonicsBand = 300;
// The high-pass on the generator's output.
inline constexpr double kHarmonicsFloor = 30;
// The note's amplitude relative to the level the generator divides by.
inline constexpr double kHarmonicsMargin = 0.95;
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

  // Coefficients. The band-limiter as the crossover's cuts are built: a
  // second-order section with the numerator (1, 2, 1) and a first-order one
  // with (1, 1), and their gains folded into one, which the generator
  // applies to its output: every step from the input to the output is
  // homogeneous of degree one, so the gain may sit anywhere.
  double gain = 0, a1 = 0, a2 = 0, b1 = 0;  // b1 is the first-order pole
  double floor = 0;                         // the output's high-pass pole
  // The smoothers: per-sample fraction, 1 - follow, twice the fraction (the
  // first smooths twice the square), and the floor it adds, kTiny's share.
  double follow = 0, keep = 0, twiceFollow = 0, floorShare = 0;
  std::array<double, 5> poly{};  // the sum of the T_k in powers of u

  // Memories, all in direct form I (last inputs and outputs): the
  // band-limiter's second-order section and its first-order one, the two
  // smoothers (the second holds twice the mean square, the square of the
  // amplitude of a sine of that power), the high-pass.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0;
  double power = 0, level = 0;
  double floorIn = 0, floorOut = 0;

  // An estimate of 1/sqrt(a) for a >= kTiny.
  [[gnu::always_inline]] static double reciprocalRoot(double a) {
#if defined(__SSE2__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(static_cast<float>(a))));
#else
    return 1 / std::sqrt(a);
#endif
  }

  // The harmonics of band-limited z at the level a: e P(z / e) with
  // e = sqrt(a), the amplitude of a sine of z's power, as a / sqrt(a).
  // Between onsets the level matches the note and z / e stays within a few
  // per cent of +-1; at an onset the level lags, and the clamp keeps T4 from
  // growing with the fourth power of the overshoot.
  [[gnu::always_inline]] double Shape(double z, double a) const {
    const double r = reciprocalRoot(a);
    const double e = a * r;
    const double u = std::fmin(std::fmax(z * r, -1.0), 1.0);
    const double p = (((poly[4] * u + poly[3]) * u + poly[2]) * u + poly[1]) * u + poly[0];
    return e * p;
  }

  // One sample of the low band in, its harmonics out at `weight`. The
  // weight (and the gain) act before the high-pass, as in the renderers,
  // which fold them into the polynomial.
  [[gnu::always_inline]] double Process(double x, double weight) {
    const double y = (((x + x2) + (x1 + x1)) - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = x;
    const double z = (y + y1) - b1 * z1;
    y2 = y1;
    y1 = y;
    z1 = z;
    // The floor keeps the level at kTiny or above, defined at exact silence.
    power = (power * keep + floorShare) + (z * z) * twiceFollow;
    level = level * keep + power * follow;
    const double v = Shape(z, level) * (weight * gain);
    const double h = (v - floorIn) + floor * floorOut;
    floorIn = v;
    floorOut = h;
    return h;
  }

  // Above the smallest single-precision number, which the estimate takes.
  static constexpr double kTiny = 1e-30;
};

#if defined(__SSE2__)

// Two generators in the two lanes of one register, in three steps, so that
// a renderer can run the middle one, which has no memory, over many samples
// at once: Front (the band-limiter and the level), Shape, Back (the
// high-pass). Their memories are loaded at construction and written back by
// Store(). Their designs must be equal (they are: both come from the state's
// rate). The weights of the two lanes (with the gain) go into Shape's
// polynomial.
class harmonicPair {
 public:
  harmonicPair(harmonicGenerator& a, harmonicGenerator& b, double weightA, double weightB)
      : a_(a),
        b_(b),
        a1_(_mm_set1_pd(a.a1)),
        a2_(_mm_set1_pd(a.a2)),
        b1_(_mm_set1_pd(a.b1)),
        floor_(_mm_set1_pd(a.floor)),
        follow_(_mm_set1_pd(a.follow)),
        keep_(_mm_set1_pd(a.keep)),
        twice_(_mm_set1_pd(a.twiceFollow)),
        share_(_mm_set1_pd(a.floorShare)),
        c0_(weighed(a, 0, weightA, weightB)),
        c1_(weighed(a, 1, weightA, weightB)),
        c2_(weighed(a, 2, weightA, weightB)),
        c3_(weighed(a, 3, weightA, weightB)),
        c4_(weighed(a, 4, weightA, weightB)),
        x1_(_mm_set_pd(b.x1, a.x1)),
        x2_(_mm_set_pd(b.x2, a.x2)),
        y1_(_mm_set_pd(b.y1, a.y1)),
        y2_(_mm_set_pd(b.y2, a.y2)),
        z1_(_mm_set_pd(b.z1, a.z1)),
        power_(_mm_set_pd(b.power, a.power)),
        level_(_mm_set_pd(b.level, a.level)),
        in_(_mm_set_pd(b.floorIn, a.floorIn)),
        out_(_mm_set_pd(b.floorOut, a.floorOut)) {}

  // The band-limited input, and in `a` its level.
  [[gnu::always_inline]] __m128d Front(__m128d x, __m128d& a) {
    const __m128d y = sub(sub(add(add(x, x2_), add(x1_, x1_)), mul(a2_, y2_)), mul(a1_, y1_));
    x2_ = x1_;
    x1_ = x;
    const __m128d z = sub(add(y, y1_), mul(b1_, z1_));
    y2_ = y1_;
    y1_ = y;
    z1_ = z;
    power_ = add(add(mul(power_, keep_), share_), mul(mul(z, z), twice_));
    level_ = add(mul(level_, keep_), mul(power_, follow_));
    a = level_;
    return z;
  }

  [[gnu::always_inline]] __m128d Shape(__m128d z, __m128d a) const {
    const __m128d r = _mm_cvtps_pd(_mm_rsqrt_ps(_mm_cvtpd_ps(a)));
    const __m128d e = mul(a, r);
    const __m128d u = _mm_min_pd(_mm_max_pd(mul(z, r), _mm_set1_pd(-1)), _mm_set1_pd(1));
    __m128d p = add(mul(c4_, u), c3_);
    p = add(mul(p, u), c2_);
    p = add(mul(p, u), c1_);
    p = add(mul(p, u), c0_);
    return mul(e, p);
  }

  [[gnu::always_inline]] __m128d Back(__m128d v) {
    const __m128d h = add(sub(v, in_), mul(floor_, out_));
    in_ = v;
    out_ = h;
    return h;
  }

  // Shape's polynomial, lane by lane, in powers of u from 0 to 4.
  __m128d Coefficient(int j) const {
    const __m128d c[5] = {c0_, c1_, c2_, c3_, c4_};
    return c[j];
  }

  void Store() {
    const auto put = [](__m128d v, double& a, double& b) {
      alignas(16) double t[2];
      _mm_store_pd(t, v);
      a = t[0];
      b = t[1];
    };
    put(x1_, a_.x1, b_.x1);
    put(x2_, a_.x2, b_.x2);
    put(y1_, a_.y1, b_.y1);
    put(y2_, a_.y2, b_.y2);
    put(z1_, a_.z1, b_.z1);
    put(power_, a_.power, b_.power);
    put(level_, a_.level, b_.level);
    put(in_, a_.floorIn, b_.floorIn);
    put(out_, a_.floorOut, b_.floorOut);
  }

 private:
  static __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
  static __m128d sub(__m128d a, __m128d b) { return _mm_sub_pd(a, b); }
  static __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
  static __m128d weighed(const harmonicGenerator& g, int j, double weightA, double weightB) {
    const double c = g.poly[j] * g.gain;
    return _mm_set_pd(c * weightB, c * weightA);
  }

  harmonicGenerator &a_, &b_;
  // The coefficients as registers: read through the generators, each would
  // be loaded again after every store that might alias it.
  const __m128d a1_, a2_, b1_, floor_, follow_, keep_, twice_, share_, c0_, c1_, c2_, c3_, c4_;
  __m128d x1_, x2_, y1_, y2_, z1_, power_, level_, in_, out_;
};

#endif

}  // namespace quarrion::bass
